import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// A page: its sections in one vertical scroll.
ScrollView {
    id: page
    default property alias sections: column.data
    property real pageTopPadding: 22
    contentWidth: availableWidth
    clip: true
    ColumnLayout {
        id: column
        width: page.availableWidth
        spacing: 0
        Item { implicitHeight: page.pageTopPadding }
    }
}
