// The language window: its list, flags and translators from real language files, OK with the
// restart question answered by the test, and the choice carried into the next start. The restart
// itself is recorded by the platform test double, never performed.
#include "app/main.h"
#include "core/settingsstore.h"
#include "i18n/languagechoice.h"
#include "i18n/languagelist.h"
#include "i18n/translateform.h"
#include "i18n/translation.h"
#include "support/builtprogram.h"
#include "support/fakeplatform.h"
#include "ui_main.h"
#include "ui_translateform.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QScopeGuard>
#include <QSettings>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>
#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace {

// A program folder of the test's own with a "Languages" folder, and the platform double pointing
// at a program in it.
class TestLanguages
{
public:
    // XDG_CACHE_HOME must be set, because an empty value would put the template straight under the
    // root folder. The six X are replaced by random characters, so each object gets a folder of
    // its own.
    TestLanguages() : m_dir(qEnvironmentVariable("XDG_CACHE_HOME") + u"/languages-XXXXXX"_s)
    {
        QDir(m_dir.path()).mkdir(u"Languages"_s);
        // Only the name is set and no such program file is created. The "Languages" folder lies
        // beside this name, which is how the double leads the code under test to it.
        fake.program = (m_dir.path() + u"/quorvane"_s).toStdString();
    }

    QString path() const { return m_dir.path() + u"/Languages"_s; }

    // `name` is used as it stands, suffix included, so a test can also make files whose names are
    // not proper language file names. An existing file is replaced. A failed QVERIFY leaves only
    // this helper; the calling test runs on.
    void write(const QString &name, const QByteArray &contents) const
    {
        QFile file(path() + u'/' + name);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(contents);
    }

    // The language file of `language` naming `translators`, with the window's texts translated as
    // "<language>:<text>" so that a test can see which file they came from.
    void writeLanguage(const QString &language, const QByteArray &translators) const
    {
        // writeLanguage("German", "Anna") gives "{INFO:Translated By}Anna", then
        // "{Language}German:Language" and so on, one entry to a line. The translators' names are
        // written without the language prefix.
        QByteArray contents = "{INFO:Translated By}" + translators + "\r\n";
        for (const char *text :
             {"Language", "User Interface Language:", "Translated by:", "OK", "Contribute to Translation",
              "Copy", "Select All", "Restart Application?", "Yes", "No", "Confirmation"})
            contents += QByteArray("{") + text + "}" + language.toUtf8() + ":" + text + "\r\n";
        write(language + u".lang.txt"_s, contents);
    }

    FakePlatform fake;

private:
    // Deletes the folder with everything in it when the object goes, so a TestLanguages must
    // outlive the forms that read from it.
    QTemporaryDir m_dir;
};

// Answers every message box that turns up while it lives: "Return" presses Enter, anything else
// clicks the button of that caption. Notes what each box showed.
class BoxAnswerer
{
public:
    // Must exist before the click that brings up a box: that click does not return until the box
    // is answered, and it is the timer, ticking in the box's own event loop, that answers it.
    explicit BoxAnswerer(const QString &answer)
    {
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, [this, answer] {
            // The language window can itself be the active modal widget. The cast then gives null
            // and the tick passes without an answer, as it does while nothing modal is open.
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box || !box->isVisible())
                return;
            // The box is noted before it is answered, since the answer closes it. The three lists
            // therefore grow together, and entry i of each belongs to the i-th box.
            titles << box->windowTitle();
            texts << box->text();
            QStringList shown;
            QAbstractButton *chosen = nullptr;
            for (QAbstractButton *button : box->buttons()) {
                shown << button->text();
                // The whole caption must match, letter case and any mnemonic sign included. A
                // caption that is not found is no error here: Enter is pressed instead, so tests
                // that care compare `captions` or `titles` as well.
                if (button->text() == answer)
                    chosen = button;
            }
            captions << shown.join(u'|');
            if (chosen)
                QTest::mouseClick(chosen, Qt::LeftButton);
            else
                QTest::keyClick(box->focusWidget() ? box->focusWidget() : box, Qt::Key_Return);
        });
        m_timer.start();
    }

    QStringList titles;
    QStringList texts;
    QStringList captions;

private:
    QTimer m_timer;
};

// Keeps the list order and returns an empty item as an empty string, so a comparison checks
// sorting and blank entries too.
QStringList itemsOf(const QComboBox *box)
{
    QStringList items;
    for (int i = 0; i < box->count(); ++i)
        items << box->itemText(i);
    return items;
}

void pick(TTranslateForm &form, const QString &item)
{
    QComboBox *box = form.ui()->ComboBox1;
    const int index = box->findText(item, Qt::MatchExactly);
    // A missing item must stop here, because setCurrentIndex(-1) would clear the selection instead
    // of failing. Only this helper is left; the test goes on with the old selection and its own
    // checks.
    QVERIFY2(index >= 0, qPrintable(item));
    // Picking the item that is already current changes nothing and signals nothing, so a test that
    // wants a file read again has to select another item in between.
    box->setCurrentIndex(index);
}

// Runs `steps` inside the application's loop, as a menu command runs, and tells whether the
// program ended meanwhile (the main window closed and the loop was told to stop).
bool programEnds(TAppForm &main, const std::function<void()> &steps)
{
    // The exit code tells how the loop ended: 0 when the program stopped it, 42 when the steps
    // were done and the main window was still visible, 99 when neither happened within 20 seconds.
    QTimer giveUp;
    giveUp.setSingleShot(true);
    // QCoreApplication::exit leaves the nested loops as well, so a dialog that nobody answers
    // cannot hang the test run.
    QObject::connect(&giveUp, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    giveUp.start(20000);
    // Queued rather than called, because an exit asked for before exec() has started would have no
    // effect. The captures by reference hold, since exec() returns before this function does.
    QTimer::singleShot(0, &main, [&] {
        steps();
        // Ends the loop at once when the program is to go on, rather than waiting for the 20
        // second limit. A main window that is hidden without the loop being stopped still runs
        // into that limit and counts as not ended.
        if (main.isVisible())
            QCoreApplication::exit(42);
    });
    const int code = QCoreApplication::exec();
    if (code == 99)
        qWarning("the loop was not ended");
    return code == 0;
}

// Opens the language window through its command, picks `item` and presses OK; `whileOpen` runs
// after OK while the window is still there (when it is).
void chooseInLanguageWindow(TAppForm &main, const QString &item,
                            const std::function<void(TTranslateForm &)> &whileOpen)
{
    // Has to be queued before the command is triggered: trigger() stays inside the modal window
    // until it closes, and this zero timer fires in that window's loop.
    QTimer::singleShot(0, &main, [&main, item, whileOpen] {
        auto *form = qobject_cast<TTranslateForm *>(QApplication::activeModalWidget());
        QVERIFY(form);
        pick(*form, item);
        // Returns only after a question that OK raises has been answered, so a BoxAnswerer must
        // already be running.
        QTest::mouseClick(form->ui()->Button1, Qt::LeftButton);
        // The pointer is only compared here, not followed, so the check holds however the window
        // was closed.
        if (form == QApplication::activeModalWidget()) {
            whileOpen(*form);
            // Without this the window would stay modal and the trigger() below would not return.
            form->close();
        }
        Q_UNUSED(main);
    });
    main.ui()->Language1->trigger();
}

QString keptSetting(const QString &appTitle)
{
    // A new store is opened for each look, so the value comes from what was kept and not from an
    // object the test holds. The default "(none)" tells a setting that was never written from one
    // kept as empty text.
    return SettingsStore(appTitle).ReadString(settings::Section, LanguageSetting, u"(none)"_s);
}

} // namespace

// Qt Test runs init() and cleanup() around each data row, not just around each test function. The
// rows share the process-wide AppTitle, DataFolder, loaded language and environment, which is why
// init() sets all of them anew.
class LanguageWindowTest : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // Settings of the test's own, so that a kept language never reaches another test.
        m_config =
            std::make_unique<QTemporaryDir>(qEnvironmentVariable("XDG_CACHE_HOME") + u"/config-XXXXXX"_s);
        // Remembered before it is overwritten, so that cleanup() can put it back.
        m_savedConfigHome = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", m_config->path().toLocal8Bit());
        AppTitle = u"DRELLIN - Quorvane"_s;
        DataFolder.clear();
        // An empty file name loads no language: texts then come back as their English keys, which
        // is the state the rows with an empty `loaded` rely on.
        LoadLanguage(QString());
    }

    void cleanup()
    {
        // The environment is put back before the folder is deleted, so XDG_CONFIG_HOME never names
        // a folder that is gone.
        qputenv("XDG_CONFIG_HOME", m_savedConfigHome);
        m_config.reset();
    }

    // Only the third row expects a colour other than the palette's link colour: on a window of 53,
    // 53, 53 the link 0, 0, 160 is too dark to read and gives way to white.
    void linkIsReadableInEveryPalette_data()
    {
        QTest::addColumn<QColor>("window");
        QTest::addColumn<QColor>("link");
        QTest::addColumn<QColor>("drawn");
        QTest::newRow("light: plain blue") << QColor(240, 240, 240) << QColor(0, 0, 255) << QColor(Qt::blue);
        QTest::newRow("dark: the palette's light link colour")
            << QColor(53, 53, 53) << QColor(100, 180, 255) << QColor(100, 180, 255);
        QTest::newRow("dark with a dark link colour: white")
            << QColor(53, 53, 53) << QColor(0, 0, 160) << QColor(Qt::white);
    }
    void linkIsReadableInEveryPalette()
    {
        QFETCH(QColor, window);
        QFETCH(QColor, link);
        QFETCH(QColor, drawn);
        const QPalette before = QApplication::palette();
        QPalette colours = before;
        colours.setColor(QPalette::Window, window);
        colours.setColor(QPalette::Link, link);
        QApplication::setPalette(colours);
        // A failed QCOMPARE returns early, and the application palette would then stay changed for
        // later tests. The guard is declared before the form, so the form is destroyed first and
        // the old palette comes back after it.
        const auto restore = qScopeGuard([&before] { QApplication::setPalette(before); });
        TTranslateForm form;
        QCOMPARE(form.findChild<QLabel *>(QStringLiteral("Label3"))->palette().color(QPalette::WindowText),
                 drawn);
    }

    void displayNameAndFlag_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("displayName");
        QTest::addColumn<QString>("picture");
        QTest::newRow("German") << u"German.lang.txt"_s << u"German"_s << u"de"_s;
        QTest::newRow("two words") << u"PortugueseBrazil.lang.txt"_s << u"PortugueseBrazil"_s << u"br"_s;
        QTest::newRow("after the gap in the list") << u"Catalan.lang.txt"_s << u"Catalan"_s << u"ca"_s;
        QTest::newRow("not in the table") << u"Esperanto.lang.txt"_s << u"Esperanto"_s << u"xx"_s;
        QTest::newRow("letter case counts") << u"german.lang.txt"_s << u"german"_s << u"xx"_s;
        // The name is cut at the first ".lang.txt", so "Greek.lang.txt.lang.txt" gives "Greek" and
        // its flag "gr", not a name that still carries a suffix.
        QTest::newRow("first suffix ends the name") << u"Greek.lang.txt.lang.txt"_s << u"Greek"_s << u"gr"_s;
        // Without the dot the suffix is not found and the name comes out empty, not "French". An
        // empty name has no flag of its own and gets "xx".
        QTest::newRow("no dot before lang") << u"Frenchlang.txt"_s << QString() << u"xx"_s;
    }
    void displayNameAndFlag()
    {
        QFETCH(QString, fileName);
        QFETCH(QString, displayName);
        QFETCH(QString, picture);
        QCOMPARE(languageDisplayName(fileName), displayName);
        // The flag is looked up by display name, not by file name, and the result is an index into
        // the picture list. Comparing the picture's name keeps the rows readable and checks both
        // tables against each other.
        QCOMPARE(imageListNames().value(flagIndex(displayName)), picture);
    }

    // Pictures are addressed by number, so the order of this list is as binding as its contents: a
    // picture put in the middle would shift every index after it.
    void everyPictureOfTheListIsDrawable()
    {
        const QStringList names = imageListNames();
        QCOMPARE(names.size(), 38);
        QCOMPARE(names.indexOf(u"tick_button"_s), 32);
        QCOMPARE(names.indexOf(u"copy"_s), 33);
        for (int i = 0; i < names.size(); ++i) {
            QSvgRenderer picture(imageListPicture(i));
            QVERIFY2(picture.isValid(), qPrintable(names.at(i)));
        }
        // The valid indexes are 0 to 37. The first one past the end must give an empty result.
        QVERIFY(imageListPicture(38).isEmpty());
    }

    void translatorLines_data()
    {
        QTest::addColumn<QString>("translators");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("one") << u"Drellin"_s << QStringList{u"Drellin"_s};
        QTest::newRow("three with stray blanks")
            << u" Anna ,Bernd,  Carl Dörr\t"_s << QStringList{u"Anna"_s, u"Bernd"_s, u"Carl Dörr"_s};
        // Three commas make four pieces, and the second and fourth are empty. They are kept as
        // blank lines and not skipped.
        QTest::newRow("empty pieces stay") << u"A,,B,"_s << QStringList{u"A"_s, QString(), u"B"_s, QString()};
        // Splitting empty text gives one empty piece, so the result is a list of one, not an empty
        // list.
        QTest::newRow("nothing") << QString() << QStringList{QString()};
    }
    void translatorLines()
    {
        QFETCH(QString, translators);
        QFETCH(QStringList, lines);
        // The leading :: is needed because this test slot has the same name and would hide the
        // function under test.
        QCOMPARE(::translatorLines(translators), lines);
    }

    // `files` holds language names, but an entry that ends in "lang.txt" is taken as a whole file
    // name. `loaded` is always a file name, and `selected` the item that should be current when
    // the window opens.
    void windowListsTheInstalledLanguages_data()
    {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QString>("loaded");
        QTest::addColumn<QStringList>("items");
        QTest::addColumn<QString>("selected");
        QTest::addColumn<QString>("translators");
        QTest::addColumn<QString>("caption");
        // English is offered although there is no file for it, and its translator does not come
        // from a language file.
        QTest::newRow("no language files") << QStringList() << QString() << QStringList{u"English"_s}
                                           << u"English"_s << u"Drellin"_s << u"Language"_s;
        QTest::newRow("the loaded one is selected")
            << QStringList{u"German"_s, u"French"_s} << u"German.lang.txt"_s
            << QStringList{u"English"_s, u"French"_s, u"German"_s} << u"German"_s
            << u"German1\nGerman2\nGerman3"_s << u"German:Language"_s;
        QTest::newRow("nothing loaded selects English")
            << QStringList{u"German"_s} << QString() << QStringList{u"English"_s, u"German"_s} << u"English"_s
            << u"Drellin"_s << u"Language"_s;
        // A plain comparison of character codes would put capitals first and give Basque, English,
        // abkhaz, zulu.
        QTest::newRow("sorted without regard to case")
            << QStringList{u"zulu"_s, u"Basque"_s, u"abkhaz"_s} << u"Basque.lang.txt"_s
            << QStringList{u"abkhaz"_s, u"Basque"_s, u"English"_s, u"zulu"_s} << u"Basque"_s
            << u"Basque1\nBasque2\nBasque3"_s << u"Basque:Language"_s;
        QTest::newRow("a file without the dot adds an empty item")
            << QStringList{u"Frenchlang.txt"_s, u"German"_s} << QString()
            << QStringList{QString(), u"English"_s, u"German"_s} << u"English"_s << u"Drellin"_s
            << u"Language"_s;
        // The loaded file's display name is empty, so the blank item is the current one. The
        // translators stay empty although the file names "Someone", and the caption stays English
        // because the file translates nothing else.
        QTest::newRow("a loaded file without the dot selects its empty item")
            << QStringList{u"Germanlang.txt"_s, u"French"_s} << u"Germanlang.txt"_s
            << QStringList{QString(), u"English"_s, u"French"_s} << QString() << QString() << u"Language"_s;
    }
    void windowListsTheInstalledLanguages()
    {
        QFETCH(QStringList, files);
        QFETCH(QString, loaded);
        QFETCH(QStringList, items);
        QFETCH(QString, selected);
        QFETCH(QString, translators);
        QFETCH(QString, caption);
        TestLanguages folder;
        for (const QString &language : files) {
            if (language.endsWith(u"lang.txt"_s))
                folder.write(language, "{INFO:Translated By}Someone\n");
            else
                folder.writeLanguage(language, language.toUtf8() + "1, " + language.toUtf8() + "2 ," +
                                                   language.toUtf8() + "3");
        }
        // The files must exist before this call, and the language must be loaded before the form
        // is built, since the checks below read the form just as its constructor leaves it.
        LoadLanguage(loaded);

        TTranslateForm form;
        QCOMPARE(itemsOf(form.ui()->ComboBox1), items);
        QCOMPARE(form.ui()->ComboBox1->currentText(), selected);
        QCOMPARE(form.OpeningLanguage, selected);
        QCOMPARE(form.ui()->RichEdit1->toPlainText(), translators);
        QCOMPARE(form.windowTitle(), caption);
    }

    // One form stays open throughout while the selection moves, so each result shows what that
    // single pick read from disk.
    void selectionReadsTheTranslatorsAnew()
    {
        TestLanguages folder;
        folder.writeLanguage(u"German"_s, "Anna");
        folder.write(u"Esperanto.lang.txt"_s, "{Yes}Jes\n");
        folder.write(u"Korean.lang.txt"_s, "{INFO:Translated By}\n");
        // A link to a target that does not exist: the name is found in the folder and listed, but
        // opening it fails.
        QVERIFY(QFile::link(folder.path() + u"/nowhere"_s, folder.path() + u"/Broken.lang.txt"_s));
        // A pipe of that name would hold its reader until a writer came.
        QCOMPARE(::mkfifo(QFile::encodeName(folder.path() + u"/Pipe.lang.txt"_s).constData(), 0600), 0);
        LoadLanguage(QString());
        TTranslateForm form;
        QPlainTextEdit *box = form.ui()->RichEdit1;

        pick(form, u"German"_s);
        QCOMPARE(box->toPlainText(), u"Anna"_s);
        pick(form, u"Esperanto"_s); // no translators line: the key itself
        QCOMPARE(box->toPlainText(), u"INFO:Translated By"_s);
        pick(form, u"Korean"_s); // an empty value stays empty
        QCOMPARE(box->toPlainText(), QString());
        pick(form, u"Broken"_s); // unreadable: nothing, and no message
        QCOMPARE(box->toPlainText(), QString());
        pick(form, u"Pipe"_s); // not a regular file: as unreadable
        QCOMPARE(box->toPlainText(), QString());
        QVERIFY(!QApplication::activeModalWidget());
        // Rewritten while the window is open. The selection has moved to "Pipe" by now, so picking
        // German is a real change, and the second name proves that the text shown earlier was not
        // kept.
        folder.writeLanguage(u"German"_s, "Anna, Berta");
        pick(form, u"German"_s);
        QCOMPARE(box->toPlainText(), u"Anna\nBerta"_s);
        pick(form, u"English"_s);
        QCOMPARE(box->toPlainText(), u"Drellin"_s);
    }

    // `picture` is an index into the picture list. Norwegian at 36 lies behind the entries that
    // are no flags, such as "copy" at 33, and an unknown language gets 0.
    void itemsAreDrawnWithTheirFlag_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<int>("picture");
        QTest::newRow("English") << u"English"_s << 1;
        QTest::newRow("German") << u"German"_s << 2;
        QTest::newRow("Norwegian") << u"Norwegian"_s << 36;
        QTest::newRow("Esperanto") << u"Esperanto"_s << 0;
    }
    void itemsAreDrawnWithTheirFlag()
    {
        QFETCH(QString, language);
        QFETCH(int, picture);
        TestLanguages folder;
        folder.writeLanguage(language, "x");
        LoadLanguage(QString());
        TTranslateForm form;
        const int index = form.ui()->ComboBox1->findText(language);

        // Set off from the corner of the image so that drawing at the painter's origin instead of
        // the item's would show up. The image leaves 10 pixels free on both sides.
        const QRect item(10, 4, 200, 18);
        QImage drawn(220, 30, QImage::Format_ARGB32);
        drawn.fill(Qt::white);
        {
            // The inner block ends the painter before the image is read.
            QPainter painter(&drawn);
            painter.setPen(Qt::black);
            painter.setFont(form.ui()->ComboBox1->font());
            form.ComboBox1DrawItem(painter, index, item);
        }
        // The expected flag is painted on the same white ground at 16 by 16, so that the two
        // images can be compared pixel by pixel.
        QImage flag(16, 16, QImage::Format_ARGB32);
        flag.fill(Qt::white);
        {
            QPainter painter(&flag);
            form.VirtualImageList1.at(picture).paint(&painter, QRect(0, 0, 16, 16));
        }
        // The item is 18 high and the flag 16, so this also fixes its place: at the top left
        // corner of the item, not one pixel lower as centring would put it.
        QCOMPARE(drawn.copy(QRect(item.topLeft(), QSize(16, 16))), flag);
        // The text starts right of the flag: ink there, none left of the item.
        bool textInk = false;
        // Looks at columns 26 to 69. Any pixel darker than half lightness counts as ink, which
        // leaves room for the softened edges of the letters.
        for (int x = item.left() + 16; x < item.left() + 60; ++x)
            for (int y = item.top(); y <= item.bottom(); ++y)
                textInk = textInk || drawn.pixelColor(x, y).lightness() < 128;
        QVERIFY(textInk);
        // Column 9, right beside the item, is checked over the full height of the image.
        for (int y = 0; y < drawn.height(); ++y)
            QCOMPARE(drawn.pixelColor(item.left() - 1, y), QColor(Qt::white));
    }

    // `question` is the box's title, text and button captions joined with "|", and empty when no
    // box may appear. No row ends in a restart.
    void okWithoutARestart_data()
    {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QString>("loaded");
        QTest::addColumn<QStringList>("picks");
        QTest::addColumn<QString>("question");
        QTest::addColumn<bool>("staysOpen");
        QTest::newRow("no language files closes")
            << QStringList() << QString() << QStringList() << QString() << false;
        // Only the selection at the moment of OK counts: going through French and English and back
        // to German is no change.
        QTest::newRow("back to the opening language closes")
            << QStringList{u"German"_s, u"French"_s} << u"German.lang.txt"_s
            << QStringList{u"French"_s, u"English"_s, u"German"_s} << QString() << false;
        // The question appears in the language that is loaded, not in the one just picked, hence
        // "German:" before each text although English is selected.
        QTest::newRow("English while German is loaded asks; No keeps the window")
            << QStringList{u"German"_s} << u"German.lang.txt"_s << QStringList{u"English"_s}
            << u"German:Confirmation|German:Restart Application?|German:Yes|German:No"_s << true;
        QTest::newRow("another language asks; No keeps the window")
            << QStringList{u"German"_s} << QString() << QStringList{u"German"_s}
            << u"Confirmation|Restart Application?|Yes|No"_s << true;
    }
    void okWithoutARestart()
    {
        QFETCH(QStringList, files);
        QFETCH(QString, loaded);
        QFETCH(QStringList, picks);
        QFETCH(QString, question);
        QFETCH(bool, staysOpen);
        TestLanguages folder;
        for (const QString &language : files)
            folder.writeLanguage(language, "x");
        LoadLanguage(loaded);
        TTranslateForm form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        for (const QString &item : picks)
            pick(form, item);

        const QString noCaption = loaded.isEmpty() ? u"No"_s : u"German:No"_s;
        BoxAnswerer answerer(noCaption);
        QTest::mouseClick(form.ui()->Button1, Qt::LeftButton);
        // A second box would add a "/" to each part and so fail the comparison, which means that
        // this also checks that the question is asked once.
        const QString asked = answerer.titles.isEmpty()
                                  ? QString()
                                  : answerer.titles.join(u'/') + u'|' + answerer.texts.join(u'/') + u'|' +
                                        answerer.captions.join(u'/');
        QCOMPARE(asked, question);
        QCOMPARE(form.isVisible(), staysOpen);
        // Answering No must leave no trace: nothing is restarted, and the setting is still
        // unwritten rather than set to the old language.
        QVERIFY(folder.fake.restarted.empty());
        QCOMPARE(keptSetting(AppTitle), u"(none)"_s);
        // `picks` is empty in the first row, where last() would not be allowed. The rows that stay
        // open have one pick each.
        if (staysOpen)
            QCOMPARE(form.ui()->ComboBox1->currentText(), picks.last());
    }

    // The blank item is the opening one here, so English counts as a change and the question must
    // come. The file translates only the question, so the button keeps its English caption and
    // "No" finds it.
    void englishCanBeChosenWhileAFileWithoutTheDotIsLoaded()
    {
        TestLanguages folder;
        folder.write(u"Germanlang.txt"_s, "{Restart Application?}Neu starten?\r\n");
        LoadLanguage(u"Germanlang.txt"_s);
        TTranslateForm form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        pick(form, u"English"_s);
        BoxAnswerer answerer(u"No"_s);
        QTest::mouseClick(form.ui()->Button1, Qt::LeftButton);
        QCOMPARE(answerer.texts, QStringList{u"Neu starten?"_s});
        QVERIFY(form.isVisible());
    }

    // Each row gives the key to another control, since a list or a text box could use Escape for
    // itself and keep it from the window.
    void escapeClosesWithoutApplying_data()
    {
        QTest::addColumn<QString>("control");
        QTest::newRow("ComboBox1") << u"ComboBox1"_s;
        QTest::newRow("RichEdit1") << u"RichEdit1"_s;
        QTest::newRow("Button1") << u"Button1"_s;
    }
    void escapeClosesWithoutApplying()
    {
        QFETCH(QString, control);
        TestLanguages folder;
        folder.writeLanguage(u"German"_s, "x");
        LoadLanguage(QString());
        TTranslateForm form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        pick(form, u"German"_s);
        auto *target = form.findChild<QWidget *>(control);
        QVERIFY(target);
        target->setFocus();
        // Set to agree on purpose: if Escape did raise the question, the Yes would lead on to a
        // restart and a kept setting, and the checks below would see it.
        BoxAnswerer answerer(u"Yes"_s);
        QTest::keyClick(target, Qt::Key_Escape);
        QVERIFY(!form.isVisible());
        QVERIFY(answerer.texts.isEmpty());
        QVERIFY(folder.fake.restarted.empty());
        QCOMPARE(keptSetting(AppTitle), u"(none)"_s);
    }

    void translationPageLink()
    {
        TestLanguages folder;
        qputenv("QUORVANE_WEB_HOST", "127.0.0.1:9");
        TTranslateForm form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QTest::mouseClick(form.ui()->Label3, Qt::LeftButton);
        // Removed before the first comparison, because a failing one returns at once and would
        // leave the variable set for later tests.
        qunsetenv("QUORVANE_WEB_HOST");
        QCOMPARE(folder.fake.opened, std::vector<std::string>{"https://127.0.0.1:9/translation/"});
        QCOMPARE(form.ui()->Label3->toolTip(), u"https://127.0.0.1:9/translation/"_s);
        QVERIFY(form.isVisible());
    }

    void contextMenuCopiesTheTranslators()
    {
        TestLanguages folder;
        folder.writeLanguage(u"German"_s, "Anna, Bernd");
        LoadLanguage(u"German.lang.txt"_s);
        TTranslateForm form;
        QCOMPARE(form.PopupMenu1->actions(), (QList<QAction *>{form.ui()->Copy1, form.ui()->SelectAll1}));
        QCOMPARE(form.ui()->Copy1->text(), u"German:Copy"_s);
        QCOMPARE(form.ui()->SelectAll1->text(), u"German:Select All"_s);
        // Emptied first, so that text left over from before cannot pass for the copied names.
        QApplication::clipboard()->clear();
        // Select All runs first to give Copy a selection. The result has one name to a line, as
        // the box shows them, not the comma-separated text of the file.
        form.ui()->SelectAll1->trigger();
        form.ui()->Copy1->trigger();
        QCOMPARE(QApplication::clipboard()->text(), u"Anna\nBernd"_s);
    }

    void keptChoiceAtStartUp_data()
    {
        QTest::addColumn<QString>("kept");
        QTest::addColumn<QString>("startsWith");
        QTest::newRow("an installed language") << u"German.lang.txt"_s << u"German.lang.txt"_s;
        // Accepted although the folder holds no such file, while the missing Korean file below is
        // refused. A choice of English could not be carried into the next start otherwise.
        QTest::newRow("English without a file of its own") << u"English.lang.txt"_s << u"English.lang.txt"_s;
        QTest::newRow("nothing kept") << QString() << QString();
        QTest::newRow("removed since") << u"Korean.lang.txt"_s << QString();
        QTest::newRow("not a language file") << u"notes.txt"_s << QString();
        QTest::newRow("out of the folder") << u"../German.lang.txt"_s << QString();
        QTest::newRow("a folder") << u"Sub.lang.txt"_s << QString();
        // Loaded like any file, so that start-up reports it as one it cannot read, rather than
        // passing over the user's choice for the display language's.
        QTest::newRow("a pipe") << u"Pipe.lang.txt"_s << u"Pipe.lang.txt"_s;
    }
    void keptChoiceAtStartUp()
    {
        QFETCH(QString, kept);
        QFETCH(QString, startsWith);
        TestLanguages folder;
        folder.writeLanguage(u"German"_s, "x");
        folder.write(u"notes.txt"_s, "");
        QDir(folder.path()).mkdir(u"Sub.lang.txt"_s);
        QCOMPARE(::mkfifo(QFile::encodeName(folder.path() + u"/Pipe.lang.txt"_s).constData(), 0600), 0);
        // Puts a real file where "../German.lang.txt" leads, so that row is refused for leaving
        // the folder and not because nothing is there.
        QFile::copy(folder.path() + u"/German.lang.txt"_s, folder.path() + u"/../German.lang.txt"_s);
        SettingsStore store(AppTitle);
        // For the "nothing kept" row the setting is not written at all, which is a different case
        // from keeping an empty name.
        if (!kept.isEmpty())
            keepLanguageChoice(store, kept);
        QCOMPARE(startupLanguageFile(AppTitle), startsWith);
    }

    // `afterRestart` is the language expected at the next start, empty for English. `question` and
    // `yes` are in the language of the first start, which follows from `displayLanguage`.
    void chosenLanguageSurvivesTheRestart_data()
    {
        QTest::addColumn<int>("displayLanguage");
        QTest::addColumn<QString>("choice");
        QTest::addColumn<QString>("question");
        QTest::addColumn<QString>("afterRestart");
        QTest::addColumn<QString>("yes");
        QTest::newRow("German chosen by an English user")
            << 1033 << u"German"_s << u"Restart Application?"_s << u"German"_s << u"Yes"_s;
        QTest::newRow("English chosen by a German user")
            << 1031 << u"English"_s << u"Anwendung neu starten?"_s << QString() << u"Ja"_s;
    }
    void chosenLanguageSurvivesTheRestart()
    {
        QFETCH(int, displayLanguage);
        QFETCH(QString, choice);
        QFETCH(QString, question);
        QFETCH(QString, afterRestart);
        QFETCH(QString, yes);
        FakePlatform fake;
        // Must be set before a main window is built, because the language of the first start is
        // taken from it. It is left unchanged for the second start, so only the kept choice can
        // make a difference there.
        fake.uiLanguage = std::uint16_t(displayLanguage);
        {
            TAppForm main;
            main.show();
            QVERIFY(QTest::qWaitForWindowExposed(&main));
            QVERIFY(!main.ui()->Language1->isVisible());
            BoxAnswerer answerer(yes);
            // Nothing is done while the window is open after OK, since Yes is expected to close
            // both it and the program.
            const bool ended =
                programEnds(main, [&] { chooseInLanguageWindow(main, choice, [](TTranslateForm &) {}); });
            QVERIFY(ended);
            QCOMPARE(answerer.texts, QStringList{question});
            // Exactly one restart, recorded as program and data folder with "|" between them.
            QCOMPARE(fake.restarted,
                     std::vector<std::string>{(builtProgram() + u'|' + DataFolder).toStdString()});
            QVERIFY(DataFolder.endsWith(u'/'));
            // English is kept as "English.lang.txt" and not as an empty value. That is what stops
            // the next start of the German user from falling back to the display language.
            QCOMPARE(keptSetting(AppTitle), choice + u".lang.txt"_s);
        }
        // The next start, with the same display language, shows the chosen language.
        TAppForm next;
        QCOMPARE(CurrentLanguage, afterRestart);
        // With no language loaded the text is its own key, so English expects "Yes" back
        // unchanged.
        QCOMPARE(TranslateText(u"Yes"_s), afterRestart.isEmpty() ? u"Yes"_s : u"Ja"_s);
    }

    // The restart is refused after the user has already agreed, so the program has to carry on
    // with both windows still open.
    void restartFileThatCannotBeWrittenKeepsTheProgram()
    {
        FakePlatform fake;
        fake.restartFileFails = true;
        TAppForm main;
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        // Yes to the question, then OK to the error box.
        BoxAnswerer yes(u"Yes"_s);
        // Stays false if the language window was closed by OK, because the callback that sets it
        // is then not run.
        bool stayedOpen = false;
        const bool ended = programEnds(main, [&] {
            chooseInLanguageWindow(main, u"German"_s,
                                   [&](TTranslateForm &form) { stayedOpen = form.isVisible(); });
        });
        // The main window is still visible after the steps, so programEnds() leaves the loop with
        // 42 and reports false without waiting.
        QVERIFY(!ended);
        QVERIFY(stayedOpen);
        // Two boxes in this order. The second has no "Yes" button, so the answerer falls back to
        // Enter, which dismisses it.
        QCOMPARE(yes.titles, (QStringList{u"Confirmation"_s, u"Quorvane"_s}));
        // value(1) gives an empty text when there is no second entry, where at(1) would not be
        // allowed.
        QVERIFY(yes.texts.value(1).contains(u"start.bat"_s));
        QVERIFY(fake.restarted.empty());
        QVERIFY(main.isVisible());
    }

private:
    // Replaced for each data row, so a language kept by one row is not seen by the next.
    std::unique_ptr<QTemporaryDir> m_config;
    QByteArray m_savedConfigHome;
};

QTEST_MAIN(LanguageWindowTest)
#include "languagewindow_test.moc"
