import QtQuick

// Places its content (sized by its children) inside itself by an alignment.
Item {
    id: box
    property int alignment: Qt.AlignCenter
    default property alias content: holder.data

    Item {
        id: holder
        width: childrenRect.width
        height: childrenRect.height
        x: (box.alignment & Qt.AlignLeft) ? 0 : (box.alignment & Qt.AlignRight) ? box.width - width : (box.width - width) / 2
        y: (box.alignment & Qt.AlignTop) ? 0 : (box.alignment & Qt.AlignBottom) ? box.height - height : (box.height - height) / 2
    }
}
