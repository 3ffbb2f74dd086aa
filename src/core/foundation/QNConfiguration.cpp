/*
 * Holds the process's server addresses and named keys. The shared instance is created lazily: it
 * starts from loopback addresses on consecutive ports and the built-in keys, then overlays the INI
 * file's [servers] and [keys] groups when $VELKO_CONFIG names one. Last, it fills storeLookupUrl
 * and stockListUrl from the main server if they are still empty. reload() destroys the old
 * instance, so references taken earlier from sharedConfiguration() dangle.
 */
#include "core/foundation/QNConfiguration.h"

#include <QUrl>

#include <QSettings>
#include <QStringList>

namespace {
// This single owner is shared by sharedConfiguration and reload; reset deletes whichever
// configuration it held.
std::unique_ptr<QNConfiguration> &instance()
{
    static std::unique_ptr<QNConfiguration> config;
    return config;
}

// Order matters: standInPort numbers roles by their index here, so inserting a role shifts the
// port of every later role.
const QStringList kRoles = {QStringLiteral("account"),   QStringLiteral("main"),  QStringLiteral("points"),
                            QStringLiteral("watchlist"), QStringLiteral("image"), QStringLiteral("quotation"),
                            QStringLiteral("push"),      QStringLiteral("statistics"), QStringLiteral("chart")};

// Values the application ships with; a deployment replaces them in [keys].
const QHash<QString, QString> kBuiltInKeys = {
    {QStringLiteral("storeId"), QStringLiteral("1140256412")},
    {QStringLiteral("shareAppKey"), QStringLiteral("578bbb716c4998ad4e58bc6f")},
    {QStringLiteral("qqAppId"), QStringLiteral("110528761")},
    {QStringLiteral("qqAppKey"), QStringLiteral("a3fa39eb5eb35971b8b3f3826dd5e2f9")},
    {QStringLiteral("wechatAppId"), QStringLiteral("wx4c1e9d0a7b3f2e61")},
    {QStringLiteral("wechatAppSecret"), QStringLiteral("0f23b9fb5fe1d9f0622bfc5ba6d7fab2")},
    {QStringLiteral("weiboAppKey"), QStringLiteral("3921740586")},
    {QStringLiteral("weiboAppSecret"), QStringLiteral("7c20d81b21a82bdcfb9e5f1c4126d88a")},
    {QStringLiteral("weiboRedirectUrl"), QStringLiteral("http://sns.whalecloud.com/sina2/callback")},
    {QStringLiteral("signSalt"), QStringLiteral("Vk7q2Lm9Xa4Rt1")},
};
} // namespace

QNConfiguration &QNConfiguration::sharedConfiguration()
{
    auto &config = instance();
    if (!config)
        config.reset(new QNConfiguration);
    return *config;
}

void QNConfiguration::reload()
{
    instance().reset(new QNConfiguration);
}

QStringList QNConfiguration::serverRoles()
{
    return kRoles;
}

int QNConfiguration::standInPort(const QString &role)
{
    const int index = kRoles.indexOf(role);
    // For example, "account" at index 0 gets 18801 and "chart" at index 8 gets 18809; an unknown
    // role gives 0.
    return index < 0 ? 0 : 18801 + index;
}

QNConfiguration::QNConfiguration()
{
    for (const QString &role : kRoles)
        m_servers.insert(role, QStringLiteral("http://127.0.0.1:%1").arg(standInPort(role)));
    // The built-in keys are copied first, so INI entries replace them one at a time and any key
    // missing from the file keeps its built-in value.
    m_keys = kBuiltInKeys;

    const QString file = qEnvironmentVariable("VELKO_CONFIG");
    if (file.isEmpty()) {
        setDefaultStoreLookupUrl();
        return;
    }
    QSettings ini(file, QSettings::IniFormat);
    ini.beginGroup(QStringLiteral("servers"));
    for (const QString &role : kRoles) {
        QString address = ini.value(role).toString().trimmed();
        while (address.endsWith(QLatin1Char('/')))
            address.chop(1);
        if (!address.isEmpty())
            m_servers.insert(role, address);
    }
    ini.endGroup();
    ini.beginGroup(QStringLiteral("keys"));
    // Every key in the group is taken, including names not among the built-ins, and an empty value
    // here overrides a built-in one.
    for (const QString &name : ini.childKeys())
        m_keys.insert(name, ini.value(name).toString());
    ini.endGroup();
    setDefaultStoreLookupUrl();
}

// Runs after the INI overlay, so the main address it builds on is final. An empty configured value
// counts as unset.
void QNConfiguration::setDefaultStoreLookupUrl()
{
    // Unless configured, the store look-up is the main server's "/lookup", which
    // the stand-in servers answer.
    if (m_keys.value(QStringLiteral("storeLookupUrl")).isEmpty())
        m_keys.insert(QStringLiteral("storeLookupUrl"), m_servers.value(QStringLiteral("main")) + QStringLiteral("/lookup"));
    // The full stock list is fetched by its own address, outside the shared clients.
    if (m_keys.value(QStringLiteral("stockListUrl")).isEmpty())
        m_keys.insert(QStringLiteral("stockListUrl"), m_servers.value(QStringLiteral("main")) + QStringLiteral("/stock/list"));
}

QString QNConfiguration::serverAddress(const QString &role) const
{
    return m_servers.value(role);
}

QString QNConfiguration::storePageAddress() const
{
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    url.setHost(QStringLiteral("apps.apple.com"));
    // DecodedMode lets QUrl percent-encode any unsafe characters of the key when the address is
    // written out fully encoded.
    url.setPath(QStringLiteral("/cn/app/id") + key(QStringLiteral("storeId")), QUrl::DecodedMode);
    return url.toString(QUrl::FullyEncoded);
}

QString QNConfiguration::key(const QString &name) const
{
    return m_keys.value(name);
}

// Changes only this instance; reload() discards it. URLs already derived from the old main
// address, such as storeLookupUrl, keep that address.
void QNConfiguration::setServerAddress(const QString &role, const QString &address)
{
    m_servers.insert(role, address);
}

void QNConfiguration::setKey(const QString &name, const QString &value)
{
    m_keys.insert(name, value);
}
