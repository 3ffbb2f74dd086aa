#pragma once

#include "platform/foundation/Error.h"
#include "platform/net/LatestRequest.h"

#include <QDateTime>
#include <QImage>
#include <QObject>
#include <functional>

// Uploads an avatar picture to the image server: a multipart POST of
// "<image server>/img/uploadapp" with the field "sid" and the file part
// "userfile" ("yyyyMMddHHmmss.jpg" in local time, "image/jpg", JPEG of quality
// 50). The body is built in memory; nothing is written to a shared folder.
//
// Success only for code 1 with a non-empty "data"."url", which it receives;
// everything else (a transport failure, a refusal, a reply without an address)
// reaches failure, with the transfer's error when there was one. Exactly one
// callback runs, on the main thread, unless the upload was superseded: a later
// upload, cancel() or the model going away cancels the one under way, and its
// answer then reaches nobody.
class QNUploadAvatarModel : public QObject
{
    Q_OBJECT
public:
    using Success = std::function<void(const QString &url)>;
    using Failure = std::function<void(const Error &error)>;

    explicit QNUploadAvatarModel(QObject *parent = nullptr);
    ~QNUploadAvatarModel() override;

    void uploadAvatarInfo(const QImage &image, Success success, Failure failure);
    // Whether an upload is under way.
    bool isUploading() const { return m_upload.isRunning(); }
    // Cancels the upload under way (the session it was sent in has ended).
    void cancel() { m_upload.cancel(); }

    // The file name of an upload made at `localTime`.
    static QString fileName(const QDateTime &localTime);
    static constexpr int kJPEGQuality = 50;

private:
    LatestRequest m_upload;
};
