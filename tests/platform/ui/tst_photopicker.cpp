/*
 * Tests PhotoPicker: which sources it offers, how it reads image files, how a pick handler
 * replaces the real picker, and how the desktop photo library dialog looks. pickImage hands each
 * answer to a completion callback, and the tests count how often that callback runs. The dialog
 * tests find the QFileDialog among the window's children, inspect its texts or starting folder,
 * save a screenshot, then reject it and wait for exactly one answer.
 */
#include "platform/foundation/SystemTranslations.h"
#include "platform/ui/PhotoPicker.h"
#include "support/Screenshot.h"
#include "support/TestMain.h"

#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QScopeGuard>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

class tst_PhotoPicker : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void onlyTheLibraryIsAvailable();
    void readsPicturesUpright();
    void readsNothingFromOtherFiles();
    void handlerAnswersPicks();
    void unavailableCameraAnswersNothing();
    void libraryDialogSpeaksChinese();
    void libraryDialogStartsInAFolderThatExists_data();
    void libraryDialogStartsInAFolderThatExists();
};

void tst_PhotoPicker::onlyTheLibraryIsAvailable()
{
    QVERIFY(PhotoPicker::isSourceTypeAvailable(PhotoPicker::PhotoLibrary));
    QVERIFY(!PhotoPicker::isSourceTypeAvailable(PhotoPicker::Camera));
}

void tst_PhotoPicker::readsPicturesUpright()
{
    QTemporaryDir dir;
    QImage image(40, 20, QImage::Format_RGB32);
    image.fill(Qt::red);
    const QString file = dir.filePath(QStringLiteral("wide.png"));
    QVERIFY(image.save(file));
    // A 40x20 picture is read back as 40x20, so a wide picture keeps its width and height.
    QCOMPARE(PhotoPicker::readImage(file).size(), QSize(40, 20));
}

void tst_PhotoPicker::readsNothingFromOtherFiles()
{
    QTemporaryDir dir;
    // A .jpg name with text inside: the extension alone must not give an image.
    QFile text(dir.filePath(QStringLiteral("notes.jpg")));
    QVERIFY(text.open(QIODevice::WriteOnly));
    text.write("not a picture");
    text.close();
    QVERIFY(PhotoPicker::readImage(text.fileName()).isNull());
    QVERIFY(PhotoPicker::readImage(dir.filePath(QStringLiteral("missing.png"))).isNull());
}

void tst_PhotoPicker::handlerAnswersPicks()
{
    QList<PhotoPicker::SourceType> asked;
    // The handler answers at once, so picked is set before pickImage returns and no waiting is
    // needed.
    PhotoPicker::setPickHandler([&asked](PhotoPicker::SourceType source, PhotoPicker::Completion completion) {
        asked << source;
        QImage image(8, 8, QImage::Format_RGB32);
        image.fill(Qt::blue);
        completion(image);
    });
    QImage picked;
    PhotoPicker::pickImage(PhotoPicker::PhotoLibrary, nullptr, [&picked](const QImage &image) { picked = image; });
    // Cleared so later tests reach the real picker.
    PhotoPicker::setPickHandler({});
    QCOMPARE(asked, QList<PhotoPicker::SourceType>{PhotoPicker::PhotoLibrary});
    QCOMPARE(picked.size(), QSize(8, 8));
}

void tst_PhotoPicker::unavailableCameraAnswersNothing()
{
    int answers = 0;
    // Starts non-null, so a null image afterwards shows the callback really replaced it.
    QImage picked(1, 1, QImage::Format_RGB32);
    PhotoPicker::pickImage(PhotoPicker::Camera, nullptr, [&](const QImage &image) {
        ++answers;
        picked = image;
    });
    // Waits because the answer may arrive later through the event loop.
    QTRY_COMPARE(answers, 1);
    QVERIFY(picked.isNull());
}

// The photo library on the desktop is Qt's file dialog: its buttons and labels are
// in the application's language, not in Qt's English.
void tst_PhotoPicker::libraryDialogSpeaksChinese()
{
    QVERIFY(SystemTranslations::install());
    QVERIFY(SystemTranslations::install()); // once is enough
    QWidget window;
    window.resize(375, 667);
    window.show();
    int answers = 0;
    PhotoPicker::pickImage(PhotoPicker::PhotoLibrary, &window, [&answers](const QImage &) { ++answers; });
    QFileDialog *dialog = nullptr;
    // The lookup is inside the check, so each retry searches again until the dialog exists and is
    // shown.
    QTRY_VERIFY((dialog = window.findChild<QFileDialog *>()) && dialog->isVisible());
    QStringList texts;
    for (QPushButton *button : dialog->findChildren<QPushButton *>())
        texts << button->text();
    for (QLabel *label : dialog->findChildren<QLabel *>())
        texts << label->text();
    const QString all = texts.join(QLatin1Char('|'));
    // Joined with | and printed on failure, so the message shows every button and label text.
    QVERIFY2(all.contains(QStringLiteral("打开")) && all.contains(QStringLiteral("取消")), qPrintable(all));
    QVERIFY2(!all.contains(QStringLiteral("Cancel")) && !all.contains(QStringLiteral("Open")), qPrintable(all));
    Screenshot::save(dialog, QStringLiteral("photo_library_dialog"));
    // Rejecting the dialog still counts as one answer.
    dialog->reject();
    QTRY_COMPARE(answers, 1);
}

void tst_PhotoPicker::libraryDialogStartsInAFolderThatExists_data()
{
    QTest::addColumn<bool>("picturesFolder");
    QTest::newRow("with a pictures folder") << true;
    QTest::newRow("without one") << false;
}

// The dialog opens in the pictures folder where there is one, else in the home
// folder; its name field is empty either way, ready for the user's choice.
void tst_PhotoPicker::libraryDialogStartsInAFolderThatExists()
{
    QFETCH(bool, picturesFolder);
    QTemporaryDir home;
    const QByteArray oldHome = qgetenv("HOME");
    const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
    // Puts the environment back even when a check returns early; XDG_CONFIG_HOME is unset again if
    // it was absent before, which isNull tells apart from empty.
    const auto restore = qScopeGuard([&] {
        qputenv("HOME", oldHome);
        if (oldConfig.isNull())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", oldConfig);
    });
    qputenv("HOME", QFile::encodeName(home.path()));
    // Config also moves into the temporary home, so the folder settings of the real home are not
    // read.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral(".config"))));
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    // Confirms the pictures location now comes from the fake home.
    QVERIFY(pictures.startsWith(home.path()));
    if (picturesFolder)
        QVERIFY(QDir().mkpath(pictures));
    QVERIFY(QFileInfo(pictures).isDir() == picturesFolder);

    QWidget window;
    window.resize(375, 667);
    window.show();
    int answers = 0;
    PhotoPicker::pickImage(PhotoPicker::PhotoLibrary, &window, [&answers](const QImage &) { ++answers; });
    QFileDialog *dialog = nullptr;
    QTRY_VERIFY((dialog = window.findChild<QFileDialog *>()) && dialog->isVisible());
    const QString expected = picturesFolder ? pictures : home.path();
    // Canonical paths make the comparison hold even if the temporary folder is reached through a
    // symlink.
    QCOMPARE(QFileInfo(dialog->directory().absolutePath()).canonicalFilePath(), QFileInfo(expected).canonicalFilePath());
    auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    QVERIFY(name);
    QCOMPARE(name->text(), QString());
    Screenshot::save(dialog, QStringLiteral("photo_library_dialog_") + (picturesFolder ? QStringLiteral("pictures") : QStringLiteral("home")));
    dialog->reject();
    QTRY_COMPARE(answers, 1);
}

VELKO_TEST_MAIN(tst_PhotoPicker)
#include "tst_photopicker.moc"
