/*
 * Collects what is known about the platform, the environment and the X display into one struct,
 * and picks Qt Quick's software renderer when that struct shows no GPU behind OpenGL. Looking and
 * deciding are separate steps: the decision reads nothing but its argument, and only the last
 * function changes Qt's state. Where the X display cannot be probed, the answer leans towards the
 * GPU.
 */
#include "GraphicsBackend.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QSGRendererInterface>

#if defined(ZELVO_HAS_XCB)
#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>
#include <cstdlib>
#endif

namespace zelvo {

namespace {

#if defined(ZELVO_HAS_XCB)
bool hasExtension(xcb_connection_t *connection, const char *name)
{
    const xcb_query_extension_cookie_t cookie = xcb_query_extension(connection, uint16_t(qstrlen(name)), name);
    // The reply is allocated for the caller and is null when the request fails; free() takes null
    // too, so both cases share one path.
    xcb_query_extension_reply_t *reply = xcb_query_extension_reply(connection, cookie, nullptr);
    const bool present = reply && reply->present;
    std::free(reply);
    return present;
}
#endif

// Whether this X display lets OpenGL reach a GPU: it offers DRI3 or DRI2, and a render node
// is there to open.
bool x11DirectRendering()
{
#if defined(ZELVO_HAS_XCB)
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t *connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return true;
    if (!hasExtension(connection, "DRI3") && !hasExtension(connection, "DRI2"))
        return false;
    // QDir::System is needed because device nodes are not regular files and would not be listed
    // otherwise.
    const QStringList nodes = QDir(QStringLiteral("/dev/dri")).entryList({QStringLiteral("renderD*")}, QDir::System);
    for (const QString &node : nodes) {
        const QFileInfo info(QStringLiteral("/dev/dri/") + node);
        // A node this user may not open both ways does not count, even though it exists.
        if (info.isReadable() && info.isWritable())
            return true;
    }
    return false;
#else
    return true;
#endif
}

} // namespace

bool preferSoftwareRenderer(const GraphicsFacts &facts)
{
    // Comes first, so a backend named by the user outranks even LIBGL_ALWAYS_SOFTWARE=1.
    if (!facts.quickBackend.isEmpty() || !facts.rhiBackend.isEmpty())
        return false;
    // Mesa's own switches name a software rasteriser whatever the windowing system.
    if (!facts.alwaysSoftware.isEmpty() && facts.alwaysSoftware != "0" && facts.alwaysSoftware != "false")
        return true;
    const QByteArray gallium = facts.galliumDriver.toLower();
    if (gallium == "llvmpipe" || gallium == "softpipe" || gallium == "swr")
        return true;
    return facts.platform == QLatin1String("xcb") && !facts.directRendering;
}

GraphicsFacts currentGraphicsFacts()
{
    GraphicsFacts facts;
    facts.platform = QGuiApplication::platformName();
    facts.directRendering = facts.platform == QLatin1String("xcb") ? x11DirectRendering() : true;
    facts.quickBackend = qgetenv("QT_QUICK_BACKEND");
    facts.rhiBackend = qgetenv("QSG_RHI_BACKEND");
    facts.alwaysSoftware = qgetenv("LIBGL_ALWAYS_SOFTWARE");
    facts.galliumDriver = qgetenv("GALLIUM_DRIVER");
    return facts;
}

bool chooseSceneGraphBackend()
{
    if (!preferSoftwareRenderer(currentGraphicsFacts()))
        return false;
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    return true;
}

} // namespace zelvo
