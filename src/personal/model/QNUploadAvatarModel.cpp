#include "personal/model/QNUploadAvatarModel.h"

#include "core/account/QNAuthManagementEngine.h"
#include "core/foundation/QNValidator.h"
#include "core/net/InvalidLoginState.h"
#include "core/net/QNReplyEnvelope.h"
#include "core/net/QNSessionManager.h"

#include <QBuffer>
#include <QJsonObject>

QNUploadAvatarModel::QNUploadAvatarModel(QObject *parent)
    : QObject(parent)
{
}

QNUploadAvatarModel::~QNUploadAvatarModel() = default;

QString QNUploadAvatarModel::fileName(const QDateTime &localTime)
{
    return localTime.toString(QStringLiteral("yyyyMMddHHmmss")) + QStringLiteral(".jpg");
}

void QNUploadAvatarModel::uploadAvatarInfo(const QImage &image, Success success, Failure failure)
{
    QNSessionManager &client = QNSessionManager::sharedIMAGESessionManager();
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    // Only the picture leaves the device: the texts a picked file carries (an
    // editor's or a camera's notes, a place, a name) would go along with the
    // image's own metadata, so the JPEG is written from the bare pixels.
    const QImage pixels = image.convertToFormat(QImage::Format_RGB32);
    const QImage bare(pixels.constBits(), pixels.width(), pixels.height(), pixels.bytesPerLine(), pixels.format());
    bare.save(&buffer, "JPEG", kJPEGQuality);

    const QString address = client.baseURL().toString() + QStringLiteral("/img/uploadapp");
    // The plain builder: the form carries the session itself, and the upload takes
    // neither the decorating parameters nor the session header.
    Error ignored;
    URLRequest request = client.requestSerializer()->requestWithMethod("POST", address, {}, &ignored);
    const QList<MultipartPart> parts = {
        {"sid", {}, {}, QNAuthManagementEngine::sharedEngine().sid().toUtf8()},
        {"userfile", fileName(QDateTime::currentDateTime()).toLatin1(), "image/jpg", jpeg},
    };
    const LatestRequest::Ticket ticket = m_upload.begin();
    auto completion = m_upload.answer(ticket, [success, failure](const HTTPURLResponse &, const QJsonValue &object,
                                                                 const Error &error) {
        if (error) {
            if (failure)
                failure(error);
            return;
        }
        const QNReplyEnvelope envelope = QNReplyEnvelope::fromObject(object);
        const QString url =
            QNValidator::validString(QNValidator::validDictionary(envelope.data).value(QStringLiteral("url")));
        if (!envelope.isSuccess() || url.isEmpty()) {
            if (failure)
                failure(Error());
            return;
        }
        if (success)
            success(url);
    });
    DataTask *task = client.uploadTaskWithRequest(request, QNRequestEffect::Changes, parts, std::move(completion));
    m_upload.attach(ticket, task);
    task->resume();
}
