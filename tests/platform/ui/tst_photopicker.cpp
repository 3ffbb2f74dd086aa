#include "platform/ui/PhotoPicker.h"
#include "support/TestMain.h"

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
    QCOMPARE(PhotoPicker::readImage(file).size(), QSize(40, 20));
}

void tst_PhotoPicker::readsNothingFromOtherFiles()
{
    QTemporaryDir dir;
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
    PhotoPicker::setPickHandler([&asked](PhotoPicker::SourceType source, PhotoPicker::Completion completion) {
        asked << source;
        QImage image(8, 8, QImage::Format_RGB32);
        image.fill(Qt::blue);
        completion(image);
    });
    QImage picked;
    PhotoPicker::pickImage(PhotoPicker::PhotoLibrary, nullptr, [&picked](const QImage &image) { picked = image; });
    PhotoPicker::setPickHandler({});
    QCOMPARE(asked, QList<PhotoPicker::SourceType>{PhotoPicker::PhotoLibrary});
    QCOMPARE(picked.size(), QSize(8, 8));
}

void tst_PhotoPicker::unavailableCameraAnswersNothing()
{
    int answers = 0;
    QImage picked(1, 1, QImage::Format_RGB32);
    PhotoPicker::pickImage(PhotoPicker::Camera, nullptr, [&](const QImage &image) {
        ++answers;
        picked = image;
    });
    QTRY_COMPARE(answers, 1);
    QVERIFY(picked.isNull());
}

VELKO_TEST_MAIN(tst_PhotoPicker)
#include "tst_photopicker.moc"
