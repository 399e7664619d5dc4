// Reading QR pictures: a 1,400-pixel picture crowded with squares like a code's corner squares (a
// few kilobytes as PNG, which once kept the reader busy for hours) against a picture of the same
// size holding one genuine code, and against a picture of the same size with nothing on it. Each
// figure is the best of several rounds, the pictures alternating.

#include "qr/QrCode.h"
#include "qr/QrDecode.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPainter>
#include <algorithm>
#include <cstdio>
#include <limits>

using namespace zelvo;

namespace {

QImage crowded(int side, int module, int gap)
{
    QImage page(side, side, QImage::Format_Grayscale8);
    page.fill(255);
    QPainter p(&page);
    const int pitch = (7 + gap) * module;
    for (int y = 0; y + 7 * module <= side; y += pitch) {
        for (int x = 0; x + 7 * module <= side; x += pitch) {
            p.fillRect(x, y, 7 * module, 7 * module, Qt::black);
            p.fillRect(x + module, y + module, 5 * module, 5 * module, Qt::white);
            p.fillRect(x + 2 * module, y + 2 * module, 3 * module, 3 * module, Qt::black);
        }
    }
    return page;
}

double secondsToRead(const QImage &picture, int *found)
{
    QElapsedTimer t;
    t.start();
    *found = int(qr::decode(picture).size());
    return double(t.nsecsElapsed()) / 1e9;
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    constexpr int kSide = 1400, kRounds = 5;
    const QImage attack = crowded(kSide, 2, 1);
    QImage genuine(kSide, kSide, QImage::Format_RGB32);
    genuine.fill(Qt::white);
    {
        QPainter p(&genuine);
        p.drawImage(580, 580, qr::encode(QStringLiteral("vless://3f1c9a52-8d7e-4b0a-9c61-2e5d7f8a9b10@203.0.113.17:443"
                                                         "?security=reality&sni=www.example.com&fp=chrome#bench")));
    }
    QImage empty(kSide, kSide, QImage::Format_RGB32);
    empty.fill(Qt::white);

    double tAttack = std::numeric_limits<double>::max(), tGenuine = tAttack, tEmpty = tAttack;
    int nAttack = 0, nGenuine = 0, nEmpty = 0;
    for (int round = 0; round < kRounds; ++round) {
        tAttack = std::min(tAttack, secondsToRead(attack, &nAttack));
        tGenuine = std::min(tGenuine, secondsToRead(genuine, &nGenuine));
        tEmpty = std::min(tEmpty, secondsToRead(empty, &nEmpty));
    }
    const QImage gray = attack.convertToFormat(QImage::Format_Grayscale8);
    const int shapes = qr::finderShapes(gray.constBits(), gray.width(), gray.height(), int(gray.bytesPerLine()), 1,
                                        std::numeric_limits<int>::max());
    std::printf("%-44s %10.1f ms  %d code(s)\n", "1,400 px, one genuine code (reference)", tGenuine * 1000, nGenuine);
    std::printf("%-44s %10.1f ms  %d code(s)   ratio %.2fx\n", "1,400 px, crowded with corner squares", tAttack * 1000,
                nAttack, tAttack / tGenuine);
    std::printf("%-44s %10.1f ms  %d code(s)   ratio %.2fx\n", "1,400 px, blank", tEmpty * 1000, nEmpty, tEmpty / tGenuine);
    std::printf("(the crowded picture holds %d corner-like squares; the budget is %d ms a picture)\n", shapes,
                qr::kDecodeBudgetMs);
    return nGenuine == 1 && nAttack == 0 ? 0 : 1;
}
