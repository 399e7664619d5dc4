import QtQuick
import Zelvonet

// The brand lockup: a row holding the logo.
Row {
    id: root

    required property real size

    BrandLogo { size: root.size }
}
