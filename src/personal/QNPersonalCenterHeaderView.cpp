/*
 * Builds the personal centre's header: a background image with a darkening overlay, a round
 * avatar, a user name and a description, all inside one content view that can be moved into a host
 * widget. The account engine's login state chooses between logged-out texts with the default
 * avatar on the brand background, and the user's name with the photo, whose loaded image is
 * blurred into the background. Login, logout and profile notifications keep the header in step
 * after construction, and taps on the avatar, or on the name while it accepts taps, call the block
 * given to the constructor. layoutForContentHeight sizes the content for a height, and
 * placeContentView shifts it by the host origin.
 */
#include "personal/QNPersonalCenterHeaderView.h"

#include "core/account/QNAuthManagementEngine.h"
#include "core/foundation/ColorHelpers.h"
#include "core/foundation/FontHelpers.h"
#include "platform/foundation/Metrics.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/text/Images.h"
#include "platform/ui/BlurImageView.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TapGestureRecognizer.h"

namespace {
const QString kDefaultAvatar = QStringLiteral("personal_center_default_avatar");
const QString kAvatarSuffix = QStringLiteral("_1.jpg");

QString key(const char *name)
{
    return QString::fromLatin1(name);
}
} // namespace

QNPersonalCenterHeaderView::QNPersonalCenterHeaderView(const QRect &frame, double headerHeight, double avatarHeight,
                                                       std::function<void()> avatarImageViewTouchedBlock,
                                                       QWidget *parent)
    : QWidget(parent)
    , m_headerHeight(headerHeight)
    , m_avatarHeight(avatarHeight)
{
    setObjectName(QStringLiteral("QNPersonalCenterHeaderView"));
    setGeometry(frame);
    setupContentView();
    m_avatarTouchedBlock = std::move(avatarImageViewTouchedBlock);
}

QNPersonalCenterHeaderView::~QNPersonalCenterHeaderView()
{
    // Removes the observers, so that notifications stop reaching this object once it is gone.
    NotificationCenter::defaultCenter().removeObserver(this);
    // The visible parts may live in a host that outlives the header; a host being
    // destroyed deletes them itself, so they only go once control returns.
    if (m_host) {
        // Hidden at once, so that it disappears from the host even though deleteLater frees it
        // only later.
        m_headerContentView->hide();
        m_headerContentView->deleteLater();
    }
}

void QNPersonalCenterHeaderView::setupContentView()
{
    // The content view starts as a child of this view; hostContentIn may move it into another
    // widget.
    m_headerContentView = new QWidget(this);
    m_headerContentView->setObjectName(QStringLiteral("headerContentView"));

    m_headerImageView = new ImageView(m_headerContentView);
    m_headerImageView->setObjectName(QStringLiteral("headerImageView"));
    m_headerImageView->setContentMode(ImageView::ScaleAspectFill);

    // The overlay is a child of the background image, so it moves together with the background.
    m_transparentView = new QWidget(m_headerImageView);
    m_transparentView->setObjectName(QStringLiteral("transparentView"));
    m_transparentView->setAutoFillBackground(true);
    // Alpha 0 leaves the overlay hidden until a photo background asks for it.
    setTransparentAlpha(0);

    m_avatarImageView = new ImageView(m_headerContentView);
    m_avatarImageView->setObjectName(QStringLiteral("avatarImageView"));
    m_avatarImageView->setContentMode(ImageView::ScaleAspectFill);
    m_avatarImageView->setImage(Images::named(kDefaultAvatar));
    // A radius of half the side makes the avatar a circle.
    m_avatarImageView->setCornerRadius(m_avatarHeight / 2);
    m_avatarImageView->setBorder(W(2), Qt::white);
    auto *avatarTap = new TapGestureRecognizer(m_avatarImageView, this);
    avatarTap->addTarget(this, [this](GestureRecognizer *) { avatarImageViewTouched(); });

    m_userNameLabel = new Label(m_headerContentView);
    m_userNameLabel->setObjectName(QStringLiteral("userNameLabel"));
    m_userNameLabel->setTextColor(Qt::white);
    m_userNameLabel->setTextAlignment(Qt::AlignCenter);
    m_userNameLabel->setFont(qn::pingFangSCOrSystemFontOfSize(W(18)));
    m_userNameLabel->setNumberOfLines(0);
    // Kept in a member so that login can switch name taps off and logout can switch them back on.
    m_nameTap = new TapGestureRecognizer(m_userNameLabel, this);
    m_nameTap->addTarget(this, [this](GestureRecognizer *) { avatarImageViewTouched(); });

    m_describeLabel = new Label(m_headerContentView);
    m_describeLabel->setObjectName(QStringLiteral("describeLabel"));
    m_describeLabel->setTextColor(Qt::white);
    m_describeLabel->setTextAlignment(Qt::AlignCenter);
    m_describeLabel->setFont(qn::pingFangSCOrSystemFontOfSize(W(12)));
    m_describeLabel->setNumberOfLines(0);

    // The first layout uses the full header height and a background spanning the scaled width from
    // x = 0.
    layoutForContentHeight(m_headerHeight, 0, W(375));

    m_authEngine = &QNAuthManagementEngine::sharedEngine();
    // The initial texts and images come from the engine's current state; the observers below
    // handle later changes.
    if (m_authEngine->loginState() == QNLoginStateLoggedIn)
        userDidlogin();
    else
        userDidlogout();

    NotificationCenter &center = NotificationCenter::defaultCenter();
    center.addObserver(key(kUserDidLoginNotification), this, [this](const Notification &) { userDidlogin(); });
    center.addObserver(key(kUserDidLogoutNotification), this, [this](const Notification &) { userDidlogout(); });
    center.addObserver(key(kAchieveUserInfoNotification), this,
                       [this](const Notification &n) { updateProfileNotification(n); });
}

void QNPersonalCenterHeaderView::layoutForContentHeight(double contentHeight, double backgroundX,
                                                        double backgroundWidth)
{
    const double width = W(375);
    const double ch = contentHeight;
    // Its top is the pulled distance, as the negative offset it is.
    m_contentFrame = QRectF(0, m_headerHeight - contentHeight, width, ch);
    placeContentView();
    const QRect background = pixelAlignedRect(QRectF(backgroundX, 0, backgroundWidth, ch));
    // The background starts at backgroundX and takes backgroundWidth, so a caller can make it
    // wider than the visible width.
    m_headerImageView->setGeometry(background);
    // The overlay lies inside the background and takes the same numbers in its
    // parent's coordinates, which still cover the whole visible width.
    m_transparentView->setGeometry(background);
    const double ah = m_avatarHeight;
    // The avatar's bottom is 70 above the content's bottom; with ch = 200 and ah = 80, it sits at
    // y = 50.
    m_avatarImageView->setGeometry(pixelAlignedRect(QRectF((width - ah) / 2, ch - ah - H(70), ah, ah)));
    // The name takes 80% of the width, centred: for 375 that is 300 wide at x = 37.5.
    m_userNameLabel->setGeometry(pixelAlignedRect(QRectF((width - 0.8 * width) / 2, ch - H(60), 0.8 * width, H(25))));
    // The description takes 8/15 of the width, centred: for 375 that is 200 wide at x = 87.5.
    m_describeLabel->setGeometry(
        pixelAlignedRect(QRectF((width - 8.0 / 15 * width) / 2, ch - H(38), 8.0 / 15 * width, H(20))));
}

void QNPersonalCenterHeaderView::hostContentIn(QWidget *host)
{
    m_host = host;
    // A null host gives the content back to this view, and placeContentView then ignores the
    // stored origin.
    m_headerContentView->setParent(host ? host : this);
    m_headerContentView->show();
    // Raised so that the content is drawn above the host's other children.
    m_headerContentView->raise();
    placeContentView();
}

void QNPersonalCenterHeaderView::setOriginInHost(double originY)
{
    // The origin counts only while a host is set.
    m_originY = originY;
    placeContentView();
}

void QNPersonalCenterHeaderView::placeContentView()
{
    const double origin = m_host ? m_originY : 0;
    m_headerContentView->setGeometry(pixelAlignedRect(m_contentFrame.translated(0, origin)));
}

void QNPersonalCenterHeaderView::setTransparentAlpha(double alpha)
{
    m_transparentAlpha = alpha;
    QPalette pal = m_transparentView->palette();
    QColor black(Qt::black);
    // Alpha is applied to a black window colour, and at 0 the overlay is hidden rather than
    // painted transparent.
    black.setAlphaF(alpha);
    pal.setColor(QPalette::Window, black);
    m_transparentView->setPalette(pal);
    m_transparentView->setVisible(alpha > 0);
}

void QNPersonalCenterHeaderView::showBrandBackground()
{
    // The pending load is cancelled so that it cannot replace the brand colour when it finishes
    // later.
    m_headerImageView->cancelCurrentImageLoad();
    m_headerImageView->setImage(QPixmap());
    m_headerImageView->setBackgroundColor(qn::colorWithHexString(QStringLiteral("ed3232")));
    setTransparentAlpha(0);
}

void QNPersonalCenterHeaderView::showBlurredBackground(const QImage &image)
{
    // A null image leaves the current background as it is.
    if (image.isNull())
        return;
    m_headerImageView->setImage(BlurImageView::blurred(image, kBlurRadius));
}

bool QNPersonalCenterHeaderView::showsBackgroundImage() const
{
    return !m_headerImageView->image().isNull();
}

bool QNPersonalCenterHeaderView::userNameTakesTaps() const
{
    return m_nameTap->isEnabled();
}

void QNPersonalCenterHeaderView::userDidlogout()
{
    // While the user is logged out, tapping the name acts like tapping the avatar.
    m_nameTap->setEnabled(true);
    m_userNameLabel->setText(QStringLiteral("登录／注册"));
    m_describeLabel->setText(QStringLiteral("登录后可享受更多特权"));
    m_avatarImageView->cancelCurrentImageLoad();
    m_avatarImageView->setImage(Images::named(kDefaultAvatar));
    showBrandBackground();
}

void QNPersonalCenterHeaderView::userDidlogin()
{
    m_nameTap->setEnabled(false);
    m_userNameLabel->setText(m_authEngine->username());
    m_describeLabel->setText(QStringLiteral("欢迎来到Velko"));
    const QString photo = m_authEngine->photo();
    const QPixmap placeholder = Images::named(kDefaultAvatar);
    // With an empty photo address there is nothing to load, so the view shows the default avatar
    // on the brand colour.
    if (photo.isEmpty()) {
        // No address: the default avatar on the brand colour.
        m_avatarImageView->cancelCurrentImageLoad();
        m_avatarImageView->setImage(placeholder);
        showBrandBackground();
        return;
    }
    m_avatarImageView->setImageWithURL(QUrl(photo), placeholder);
    // Even when a photo is loaded into the avatar, the engine's default-avatar flag keeps the
    // brand background.
    if (m_authEngine->isDefaultfAvatar()) {
        showBrandBackground();
        return;
    }
    // Darkens the background slightly before the blurred photo arrives.
    setTransparentAlpha(0.1);
    // The guard makes a callback that arrives after this view is destroyed do nothing.
    QPointer<QNPersonalCenterHeaderView> self(this);
    m_headerImageView->setImageWithURL(QUrl(photo), placeholder, ImageCache::NoOptions,
                                       [self](const QImage &, const Error &, ImageCache::CacheType, const QUrl &) {
                                           // The photo, or the placeholder after a failed load.
                                           if (self)
                                               self->showBlurredBackground(self->m_headerImageView->image().toImage());
                                       });
}

void QNPersonalCenterHeaderView::updateProfileNotification(const Notification &)
{
    // A login result reaches this view before the account engine has taken it in;
    // the address is read once every observer has run, from the engine.
    QPointer<QNPersonalCenterHeaderView> self(this);
    // The queued call runs from the event loop after the current notification has been delivered
    // to every observer.
    QMetaObject::invokeMethod(
        this,
        [self] {
            // Checked again when the call runs, since a logout may have arrived in between.
            if (self && self->m_authEngine->loginState() == QNLoginStateLoggedIn)
                self->setAvatarURLString(self->m_authEngine->photo());
        },
        Qt::QueuedConnection);
}

void QNPersonalCenterHeaderView::setAvatarURLString(const QString &avatarURLString)
{
    m_avatarURLString = avatarURLString;
    if (avatarURLString.isEmpty()) {
        m_avatarImageView->cancelCurrentImageLoad();
        m_avatarImageView->setImage(Images::named(kDefaultAvatar));
        showBrandBackground();
        return;
    }
    // The suffix is appended only when it is missing: a/b becomes a/b_1.jpg, and x_1.jpg stays as
    // it is.
    const QString stored =
        avatarURLString.endsWith(kAvatarSuffix) ? avatarURLString : avatarURLString + kAvatarSuffix;
    // The completed address is written to the engine and stored before the load starts.
    m_authEngine->setPhoto(stored);
    m_authEngine->storeAvatarURLString(stored);

    QPointer<QNPersonalCenterHeaderView> self(this);
    m_avatarImageView->setImageWithURL(
        QUrl(stored), m_avatarImageView->image(), ImageCache::NoOptions,
        [self](const QImage &image, const Error &, ImageCache::CacheType, const QUrl &) {
            if (!self)
                return;
            // The default-avatar flag is checked when the load completes; otherwise a non-null
            // image is blurred into the background, and a null one leaves the background
            // unchanged.
            if (self->m_authEngine->isDefaultfAvatar())
                self->showBrandBackground();
            else if (!image.isNull())
                self->showBlurredBackground(image);
        });
}

void QNPersonalCenterHeaderView::avatarImageViewTouched()
{
    if (m_avatarTouchedBlock)
        m_avatarTouchedBlock();
}
