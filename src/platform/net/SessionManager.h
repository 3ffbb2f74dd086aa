#pragma once

#include "platform/foundation/Error.h"
#include "platform/net/HTTPURLResponse.h"
#include "platform/net/JSONResponseSerializer.h"
#include "platform/net/RequestEffect.h"
#include "platform/net/RequestSerializer.h"

#include <QJsonValue>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;
class PersistentCookieJar;
struct DataTaskReply;

// Completion of a data task, on the main thread: the response (null when no reply
// arrived), the decoded object (undefined when there is none) and an error (null
// when there is none). Both an object and an error can be present.
using DataTaskCompletion = std::function<void(const HTTPURLResponse &, const QJsonValue &, const Error &)>;

// Builds a task's request from copies taken when the task was made. It runs on the
// network thread, so it must read nothing the main thread may change meanwhile.
using URLRequestBuilder = std::function<URLRequest()>;

// One request in flight. Created suspended; resume() sends it. The completion runs
// exactly once on the main thread (also after cancel(), with a cancellation error),
// and the task deletes itself afterwards. The request is built, sent, timed and its
// reply decoded on a network thread of its own, so a request costs the main thread
// little more than handing it over and running its completion.
//
// A task made for a request that changes what its server holds (RequestEffect::
// Changes) is sent once. Qt would send it again after a connection that closed
// before any answer; this one fails instead, as URLErrorOutcomeUnknown when its
// request had been written (the link broke, or its time ran out, while the server
// may have done the work) and with the link's own error when nothing had gone out
// yet (refused, a connection that never came up). It goes on a connection of its
// own, opened for it and closed after it, so it never meets an idle one that the
// server is closing. A HEAD is a read: made as a change it is refused, unsent.
class DataTask : public QObject
{
    Q_OBJECT
public:
    enum State { Suspended, Running, Completed };

    // The request as sent (built here on first use when it was built elsewhere).
    const URLRequest &originalRequest() const;
    State state() const { return m_state; }
    bool isSentOnce() const { return m_sentOnce; }
    void resume();
    void cancel();

private:
    friend class SessionManager;
    friend struct DataTaskReply;
    DataTask(QNetworkAccessManager *manager, std::shared_ptr<const URLRequestBuilder> builder,
             std::optional<URLRequest> request, RequestEffect effect,
             std::shared_ptr<JSONResponseSerializer> serializer, DataTaskCompletion completion);
    ~DataTask() override;
    void finish(const DataTaskReply &reply);
    void abortTransfer();
    // Runs the completion; whoever calls it frees the task afterwards.
    void complete(const HTTPURLResponse &response, const QJsonValue &object, const Error &error);
    // Completes with an error from the event loop, then frees the task.
    void completeLater(const Error &error);

    QPointer<QNetworkAccessManager> m_manager;
    std::shared_ptr<const URLRequestBuilder> m_builder;
    mutable std::optional<URLRequest> m_request;
    std::shared_ptr<JSONResponseSerializer> m_serializer;
    DataTaskCompletion m_completion;
    quint64 m_transferId = 0; // the transfer on the network thread, 0 when none was sent
    State m_state = Suspended;
    bool m_sentOnce = false;
};

// One part of a multipart/form-data upload.
struct MultipartPart {
    QByteArray name;
    QByteArray fileName; // empty for a plain field
    QByteArray mimeType;
    QByteArray data;
};

// An HTTP client bound to a base address, with its own request builder and reply
// decoder. Every client shares one network stack, one cookie store and one URL cache.
class SessionManager : public QObject
{
    Q_OBJECT
public:
    explicit SessionManager(const QUrl &baseURL, QObject *parent = nullptr);
    ~SessionManager() override;

    QUrl baseURL() const { return m_baseURL; }

    RequestSerializer *requestSerializer() const { return m_requestSerializer.get(); }
    void setRequestSerializer(std::shared_ptr<RequestSerializer> serializer);
    JSONResponseSerializer *responseSerializer() const { return m_responseSerializer.get(); }
    void setResponseSerializer(std::shared_ptr<JSONResponseSerializer> serializer);

    // Each task says what its request does to what the server holds (see DataTask).
    DataTask *dataTaskWithRequest(const URLRequest &request, RequestEffect effect, DataTaskCompletion completion);
    // A task whose request is built on the network thread when it is sent.
    DataTask *dataTaskWithRequestBuilder(URLRequestBuilder builder, RequestEffect effect,
                                         DataTaskCompletion completion);
    // The same, its reply decoded by `serializer` instead of the client's own.
    DataTask *dataTaskWithRequestBuilder(URLRequestBuilder builder, RequestEffect effect,
                                         std::shared_ptr<JSONResponseSerializer> serializer,
                                         DataTaskCompletion completion);
    // multipart/form-data POST: fields and files go in the given order.
    DataTask *uploadTaskWithRequest(URLRequest request, RequestEffect effect, const QList<MultipartPart> &parts,
                                    DataTaskCompletion completion);

    // Shared by all clients; created on first use.
    static QNetworkAccessManager &sharedNetworkAccessManager();
    static PersistentCookieJar &sharedCookieJar();
    // For a run whose keychain can keep changes now (its store gave the secrets
    // late): the shared cookie store opens its file with the keychain's key and writes
    // it from then on.
    static void reopenCookieFile();
    // Drops the shared stack so the next use reads cookies and cache from the data folder again (tests).
    static void resetSharedNetworkAccessManager();

private:
    QUrl m_baseURL;
    std::shared_ptr<RequestSerializer> m_requestSerializer;
    std::shared_ptr<JSONResponseSerializer> m_responseSerializer;
};
