// The pictures drawn at build time against Qt's own drawing of their SVGs: the same pixels at every
// size and scale a screen asks for, drawn or not, in every mode, painted or taken as a pixmap.
#include "widgets/windowsetup.h"

#include <QApplication>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QTest>

using namespace Qt::StringLiterals;

class DrawnIconTest : public QObject
{
    Q_OBJECT

private slots:
    void looksAsItsSvgDraws_data()
    {
        QTest::addColumn<QString>("picture");
        QTest::addColumn<int>("size");
        QTest::newRow("window icon, small") << u"quorvane"_s << 16;
        QTest::newRow("window icon, large") << u"quorvane"_s << 128;
        for (const QString &button : {u"share48"_s, u"x-logo"_s, u"facebook"_s})
            QTest::addRow("button %s", qPrintable(button)) << button << 24;
        for (const QString &item : {u"about"_s, u"admin"_s, u"exit"_s, u"feedback"_s, u"flag"_s, u"help"_s})
            QTest::addRow("menu item %s", qPrintable(item)) << item << 16;
    }
    void looksAsItsSvgDraws()
    {
        QFETCH(QString, picture);
        QFETCH(int, size);
        const QIcon svg(u":/icons/"_s + picture + u".svg"_s);
        const QIcon drawn = drawnIcon(picture);
        QVERIFY(!drawn.isNull());
        const QSize logical(size, size);
        for (const qreal scale : {1.0, 1.25, 1.5, 2.0}) {
            for (const QIcon::Mode mode : {QIcon::Normal, QIcon::Disabled, QIcon::Active, QIcon::Selected}) {
                const QString where = u"at scale %1, mode %2"_s.arg(scale).arg(int(mode));
                const QPixmap expected = svg.pixmap(logical, scale, mode);
                const QPixmap actual = drawn.pixmap(logical, scale, mode);
                QVERIFY2(actual.size() == expected.size(), qPrintable(where));
                QVERIFY2(actual.devicePixelRatio() == expected.devicePixelRatio(), qPrintable(where));
                QVERIFY2(actual.toImage().convertToFormat(QImage::Format_ARGB32) ==
                             expected.toImage().convertToFormat(QImage::Format_ARGB32),
                         qPrintable(where));
                QVERIFY2(painted(drawn, logical, scale, mode) == painted(svg, logical, scale, mode),
                         qPrintable(where));
            }
        }
    }

    // The X11 window system takes these sizes of the window icon, as it takes for a scalable icon;
    // a build that draws none lists none, as the SVG icon does.
    void windowIconListsTheWindowSystemsSizes()
    {
        QList<QSize> expected;
#ifndef Q_OS_WIN
        for (const int size : {16, 32, 64, 128})
            expected.append(QSize(size, size));
#endif
        QCOMPARE(programIcon().availableSizes(), expected);
    }

    void aPictureTheBuildDoesNotDrawIsNull()
    {
        QVERIFY(drawnIcon(u"no-such-picture"_s).isNull());
    }

private:
    // The icon as a button paints it: into a rectangle of a device at the screen's scale.
    static QImage painted(const QIcon &icon, const QSize &size, qreal scale, QIcon::Mode mode)
    {
        QImage canvas((size + QSize(6, 6)) * scale, QImage::Format_ARGB32_Premultiplied);
        canvas.setDevicePixelRatio(scale);
        canvas.fill(Qt::transparent);
        QPainter painter(&canvas);
        icon.paint(&painter, QRect(QPoint(3, 3), size), Qt::AlignCenter, mode);
        painter.end();
        return canvas;
    }
};

QTEST_MAIN(DrawnIconTest)
#include "drawnicon_test.moc"
