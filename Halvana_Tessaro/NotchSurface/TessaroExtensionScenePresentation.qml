import QtQuick
import Tessaro.ExtensionHosting

// One hosted extension scene; the surface loads it and binds its inputs.
TessaroExtensionHostView {
    clip: true
}
