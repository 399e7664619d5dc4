#pragma once

class QQmlEngine;

namespace zelvo {

// Gives a QML engine the app's modules: "Zelvonet", built into the program, and the plugin
// modules kept beside it (Zelvonet.Scan) in the folders the build and the package put them in,
// relative to the executable. Every engine that shows the app's screens is given them.
void importAppModules(QQmlEngine &engine);

} // namespace zelvo
