// The choice between the GPU scene graph and the software renderer.

#include "GraphicsBackend.h"

#include <QTest>

using namespace zelvo;

// Feeds preferSoftwareRenderer() a filled GraphicsFacts value and compares its answer with an
// expected one. Qt Test runs choice() once for each row of choice_data(), so a new case needs a
// new row and no new code. The facts are passed in as plain values, so the outcome depends on
// neither the display nor the environment of the machine running the test.
class TestGraphicsBackend : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void choice_data()
    {
        QTest::addColumn<QString>("platform");
        QTest::addColumn<bool>("direct");
        QTest::addColumn<QByteArray>("quick");
        QTest::addColumn<QByteArray>("rhi");
        QTest::addColumn<QByteArray>("alwaysSoftware");
        QTest::addColumn<QByteArray>("gallium");
        QTest::addColumn<bool>("software");

        // Values are streamed in the order of the addColumn() calls: platform, direct, quick, rhi,
        // alwaysSoftware, gallium, software. An empty QByteArray stands for a setting that is
        // absent.
        QTest::newRow("X display with a GPU") << "xcb" << true << QByteArray() << QByteArray() << QByteArray() << QByteArray() << false;
        QTest::newRow("X display without direct rendering") << "xcb" << false << QByteArray() << QByteArray() << QByteArray() << QByteArray() << true;
        QTest::newRow("Mesa told to rasterise in software") << "xcb" << true << QByteArray() << QByteArray() << QByteArray("1") << QByteArray() << true;
        QTest::newRow("LIBGL_ALWAYS_SOFTWARE=0 is not set") << "xcb" << true << QByteArray() << QByteArray() << QByteArray("0") << QByteArray() << false;
        QTest::newRow("gallium llvmpipe on Wayland") << "wayland" << true << QByteArray() << QByteArray() << QByteArray() << QByteArray("llvmpipe") << true;
        QTest::newRow("gallium driver of a GPU") << "xcb" << true << QByteArray() << QByteArray() << QByteArray() << QByteArray("radeonsi") << false;
        // Missing direct rendering on xcb gives software two groups up, but a filled quickBackend
        // wins, so the answer here is false.
        QTest::newRow("the user's backend is kept") << "xcb" << false << QByteArray("rhi") << QByteArray() << QByteArray() << QByteArray() << false;
        // Two reasons for software apply here, no direct rendering and alwaysSoftware "1", and a
        // filled rhiBackend still outranks both.
        QTest::newRow("the user's RHI backend is kept") << "xcb" << false << QByteArray() << QByteArray("opengl") << QByteArray("1") << QByteArray() << false;
        QTest::newRow("Windows keeps its default") << "windows" << true << QByteArray() << QByteArray() << QByteArray() << QByteArray() << false;
        // The same direct=false that gives true on xcb gives false on wayland, so the flag may
        // only count for xcb.
        QTest::newRow("other platforms ignore direct rendering") << "wayland" << false << QByteArray() << QByteArray() << QByteArray() << QByteArray() << false;
    }
    void choice()
    {
        QFETCH(QString, platform);
        QFETCH(bool, direct);
        QFETCH(QByteArray, quick);
        QFETCH(QByteArray, rhi);
        QFETCH(QByteArray, alwaysSoftware);
        QFETCH(QByteArray, gallium);
        QFETCH(bool, software);
        GraphicsFacts facts;
        facts.platform = platform;
        facts.directRendering = direct;
        facts.quickBackend = quick;
        facts.rhiBackend = rhi;
        facts.alwaysSoftware = alwaysSoftware;
        facts.galliumDriver = gallium;
        QCOMPARE(preferSoftwareRenderer(facts), software);
    }
};

QTEST_GUILESS_MAIN(TestGraphicsBackend)
#include "tst_GraphicsBackend.moc"
