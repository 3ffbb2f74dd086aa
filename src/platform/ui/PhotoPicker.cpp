/*
 * Routes a pick to the test handler when one is set, otherwise to a window-modal image file dialog
 * whose chosen file is decoded by readImage and passed to the completion. On the dialog path a
 * shared flag lets the completion answer only once, with the image or with a null image on cancel.
 */
#include "platform/ui/PhotoPicker.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QImageReader>
#include <QPointer>
#include <QStandardPaths>

namespace {
std::function<void(PhotoPicker::SourceType, PhotoPicker::Completion)> &pickHandler()
{
    static std::function<void(PhotoPicker::SourceType, PhotoPicker::Completion)> handler;
    return handler;
}

QString startFolder()
{
    // The file dialog takes a folder that does not exist for a file name to type
    // ("Pictures" in its name field); many desktops have no pictures folder.
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (!pictures.isEmpty() && QFileInfo(pictures).isDir())
        return pictures;
    return QDir::homePath();
}
} // namespace

bool PhotoPicker::isSourceTypeAvailable(SourceType source)
{
    return source == PhotoLibrary;
}

QImage PhotoPicker::readImage(const QString &fileName)
{
    QImageReader reader(fileName);
    reader.setAutoTransform(true);
    return reader.read();
}

void PhotoPicker::pickImage(SourceType source, QWidget *parent, Completion completion)
{
    // A set handler takes every pick, Camera included, before availability is checked.
    if (pickHandler()) {
        pickHandler()(source, std::move(completion));
        return;
    }
    if (!isSourceTypeAvailable(source)) {
        // The null answer is queued, so an unavailable source still answers after pickImage
        // returns, as the dialog would.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [completion] { if (completion) completion(QImage()); }, Qt::QueuedConnection);
        return;
    }
    auto *dialog = new QFileDialog(parent ? parent->window() : nullptr, QStringLiteral("选择照片"), startFolder(),
                                   QStringLiteral("图片 (*.jpg *.jpeg *.png *.bmp *.gif *.webp)"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    // Both slots share this flag: a chosen file sets it before the dialog finishes, so the
    // finished slot answers only a cancel, with a null image.
    auto answered = std::make_shared<bool>(false);
    QObject::connect(dialog, &QFileDialog::fileSelected, dialog, [completion, answered](const QString &file) {
        *answered = true;
        if (completion)
            completion(readImage(file));
    });
    QObject::connect(dialog, &QFileDialog::finished, dialog, [completion, answered](int) {
        if (!*answered && completion)
            completion(QImage());
        *answered = true;
    });
    // open() shows the dialog window-modally and returns at once; WA_DeleteOnClose frees it once
    // it closes, and both connections go with it.
    dialog->open();
}

void PhotoPicker::setPickHandler(std::function<void(SourceType, Completion)> handler)
{
    pickHandler() = std::move(handler);
}
