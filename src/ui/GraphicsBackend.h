#pragma once

// Which scene graph draws the app's windows.

#include <QByteArray>
#include <QString>

namespace zelvo {

// What decides between the default (GPU) scene graph and Qt Quick's software renderer.
struct GraphicsFacts {
    QString platform;          // the windowing platform ("xcb", "wayland", "windows", ...)
    bool directRendering = true; // X11: the display offers DRI2 or DRI3 and a render node exists
    QByteArray quickBackend;   // QT_QUICK_BACKEND, as the user set it
    QByteArray rhiBackend;     // QSG_RHI_BACKEND, as the user set it
    QByteArray alwaysSoftware; // LIBGL_ALWAYS_SOFTWARE
    QByteArray galliumDriver;  // GALLIUM_DRIVER
};

// Whether the windows should use the software renderer: true when OpenGL could only be a
// software rasteriser (an X display without direct rendering, such as a virtual display or a
// virtual machine without a graphics driver, or Mesa told to rasterise in software). That
// rasteriser redraws the whole window for every change and keeps a large code generator in
// memory, where the software renderer repaints only what changed. A backend the user chose
// (QT_QUICK_BACKEND, QSG_RHI_BACKEND) is always kept.
bool preferSoftwareRenderer(const GraphicsFacts &facts);

// The facts of this process (after the application object exists).
GraphicsFacts currentGraphicsFacts();

// Chooses the software renderer when preferSoftwareRenderer() says so; call it after the
// application object is made and before the first window. Returns whether it did.
bool chooseSceneGraphBackend();

} // namespace zelvo
