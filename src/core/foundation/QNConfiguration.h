#pragma once

#include <QHash>
#include <QString>

// Built-in configuration, overridden by the INI file named by $VELKO_CONFIG:
//   [servers] account, main, points, watchlist, image, quotation, push, statistics,
//             chart (the stock charts' image server, reached by full address outside
//             the shared clients) (base addresses without a trailing "/")
//   [keys]    storeId, shareAppKey, qqAppId, qqAppKey, wechatAppId, wechatAppSecret,
//             weiboAppKey, weiboAppSecret, weiboRedirectUrl, signSalt, storeLookupUrl
//             (the application store's version look-up; default: the main server's "/lookup"),
//             stockListUrl (the full stock list; default: the main server's "/stock/list")
// Without a file the servers are the stand-in server program's loopback ports.
class QNConfiguration
{
public:
    static QNConfiguration &sharedConfiguration();
    // Reads $VELKO_CONFIG again (tests that change it).
    static void reload();

    QString serverAddress(const QString &role) const;
    QString key(const QString &name) const;
    // This application's page in the China storefront of the application store,
    // named by the "storeId" key (what rating opens and sharing links to).
    QString storePageAddress() const;

    // Test and tool hooks.
    void setServerAddress(const QString &role, const QString &address);
    void setKey(const QString &name, const QString &value);

    static QStringList serverRoles();
    // The stand-in server program's fixed port for a role.
    static int standInPort(const QString &role);

private:
    QNConfiguration();
    void setDefaultStoreLookupUrl();
    QHash<QString, QString> m_servers;
    QHash<QString, QString> m_keys;
};
