import QtQuick
import Tessaro.ExtensionHosting

// One hosted extension scene; the surface makes it with its inputs bound.
TessaroExtensionHostView {
    clip: true
}
