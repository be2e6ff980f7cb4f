// The main window of a build without the update check (QUORVANE_UPDATE_CHECK=OFF): this test links
// quorvane_updateswitch_off, which answers for the whole build.
#include "app/main.h"
#include "core/settingsstore.h"
#include "support/fakeplatform.h"
#include "support/loopbackservice.h"
#include "support/testcertificates.h"
#include "ui_main.h"
#include "update/check.h"
#include "update/updateswitch.h"

#include <QAction>
#include <QDir>
#include <QDirIterator>
#include <QMenu>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace Qt::StringLiterals;

class WithoutUpdateCheckTest : public QObject
{
    Q_OBJECT

private slots:
    void noItemAndNoContact();
};

void WithoutUpdateCheckTest::noItemAndNoContact()
{
    QVERIFY2(!updateCheckBuiltIn(), "the test must link the switch of a build without the check");
    TestCertificates certificates;
    QVERIFY2(certificates.isValid(), qPrintable(certificates.errorText()));
    LoopbackWebService service(certificates.serverChain(), certificates.serverKey());
    QVERIFY(service.isListening());
    qputenv("QUORVANE_WEB_HOST", service.hostAndPort(true).toUtf8());
    qputenv("SSL_CERT_FILE", certificates.caFile().toLocal8Bit());
    QTemporaryDir config;
    QVERIFY(config.isValid());
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
#ifdef Q_OS_WIN
    // The registry key of the program's own name, which other programs may have left values in
    // (tests/CMakeLists.txt runs this suite alone): the check's counters must stay as they were.
    const auto counters = [] {
        QSettings key(SettingsStore::locationFor(AppTitle), QSettings::NativeFormat);
        key.beginGroup(settings::Section.toString());
        QStringList values;
        for (const QStringView name : {settings::HowMany, settings::InstalledVersion,
                                       settings::LastUpdateCheck, settings::LastUpdateCheckCount})
            values << name.toString() + u'=' + key.value(name.toString(), u"<absent>"_s).toString();
        return values;
    };
#endif

    FakePlatform fake;
    TAppForm form;
    form.show();
#ifdef Q_OS_WIN
    // The window has named the program (AppTitle) now.
    QVERIFY(!AppTitle.isEmpty());
    const QStringList before = counters();
#endif
    Ui::TAppForm *ui = form.ui();
    // The item is absent, with its separator: the Help menu goes from the online help to feedback.
    QStringList texts;
    for (const QAction *action : ui->Help1->actions()) {
        if (action->isVisible())
            texts << (action->isSeparator() ? u"-"_s : action->text());
    }
    QCOMPARE(texts, (QStringList{u"Online Help"_s, u"-"_s, u"Send &Feedback..."_s, u"&About..."_s}));

    // Past the tick that would start the check in a build with it: nothing started, nothing sent,
    // no counter written.
    QVERIFY(!form.TimerChecker->isActive());
    QTest::qWait(1500);
    QCOMPARE(CheckStarted, 0);
    QVERIFY(service.requests().isEmpty());
#ifdef Q_OS_WIN
    QCOMPARE(counters(), before);
#endif
    // The window keeps other settings in the same file; none of the check's counters are there.
    QDirIterator files(config.path(), {u"*.ini"_s}, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QSettings stored(files.next(), QSettings::IniFormat);
        stored.beginGroup(settings::Section.toString());
        for (const QStringView key : {settings::HowMany, settings::InstalledVersion,
                                      settings::LastUpdateCheck, settings::LastUpdateCheckCount})
            QVERIFY2(!stored.contains(key.toString()),
                     qPrintable(stored.fileName() + u": "_s + key.toString()));
    }
}

QTEST_MAIN(WithoutUpdateCheckTest)
#include "withoutupdatecheck_test.moc"
