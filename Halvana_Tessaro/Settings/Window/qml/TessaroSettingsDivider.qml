import QtQuick

TessaroSettingsSeparator {
    thickness: 1
    verticalPadding: 6
    paddingTrailing: 0
}
