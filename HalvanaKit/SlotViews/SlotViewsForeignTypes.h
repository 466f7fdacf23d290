#pragma once

// Qt 6.4 describes no QML type for QAbstractItemModel, so tools reading this
// module's type information cannot follow the digit cells' base class.
// Declaring it here (anonymous: not creatable, no name in QML) lets them;
// the engine itself already knows the class.

#include <QAbstractItemModel>
#include <QtQml/qqml.h>
#include <QtQml/qqmlregistration.h>

struct LiveActivitySlotViewsForeignItemModel {
    Q_GADGET
    QML_FOREIGN(QAbstractItemModel)
    QML_ANONYMOUS
};
