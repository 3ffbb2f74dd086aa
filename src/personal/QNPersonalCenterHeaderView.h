#pragma once

#include <QImage>
#include <QPointer>
#include <QWidget>
#include <functional>

class ImageView;
class Label;
class QNAuthManagementEngine;
class TapGestureRecognizer;
struct Notification;

// The band at the top of the personal centre: the brand red or the avatar photo
// blurred behind a light dark overlay, the round avatar, the user name (or the
// sign-in prompt) and a line of description. It follows the account by itself:
// the look of the login state at creation, then the login and logout
// notifications; a new profile reloads the avatar. The personal centre stretches
// its parts while the table is pulled down (their frames are public for that).
class QNPersonalCenterHeaderView : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kBlurRadius = 15;

    QNPersonalCenterHeaderView(const QRect &frame, double headerHeight, double avatarHeight,
                               std::function<void()> avatarImageViewTouchedBlock, QWidget *parent = nullptr);
    ~QNPersonalCenterHeaderView() override;

    // Keeps the address, stores it with the "_1.jpg" the image server's avatars
    // end with (engine and user defaults) and shows it. An empty address keeps the
    // default avatar and stores nothing.
    void setAvatarURLString(const QString &avatarURLString);
    QString avatarURLString() const { return m_avatarURLString; }

    QWidget *headerContentView() const { return m_headerContentView; }
    QWidget *transparentView() const { return m_transparentView; }
    ImageView *headerImageView() const { return m_headerImageView; }
    ImageView *avatarImageView() const { return m_avatarImageView; }
    Label *userNameLabel() const { return m_userNameLabel; }
    Label *describeLabel() const { return m_describeLabel; }
    // The overlay's opacity: 0 over the brand colour, 0.1 over a photo.
    double transparentAlpha() const { return m_transparentAlpha; }
    // Whether the background shows a (blurred) picture rather than the brand colour.
    bool showsBackgroundImage() const;
    bool userNameTakesTaps() const;

    double scale() const { return m_scale; }
    void setScale(double scale) { m_scale = scale; }
    double headerHeight() const { return m_headerHeight; }
    double avatarHeight() const { return m_avatarHeight; }

    // Lays the parts out for a header grown to `contentHeight` (the rest height
    // gives the frames at rest): the content view's frame in the header's
    // coordinates becomes (0, hh - contentHeight, W, contentHeight).
    void layoutForContentHeight(double contentHeight, double backgroundX, double backgroundWidth);
    QRectF contentFrame() const { return m_contentFrame; }

    // A grown header reaches above its own top, where its parent would clip it: the
    // visible parts then live in `host` (a scroll view's frame, say), placed at the
    // header's origin `originY` in the host's coordinates.
    void hostContentIn(QWidget *host);
    void setOriginInHost(double originY);

private:
    void setupContentView();
    void userDidlogin();
    void userDidlogout();
    void updateProfileNotification(const Notification &notification);
    void avatarImageViewTouched();
    void setTransparentAlpha(double alpha);
    void showBrandBackground();
    void showBlurredBackground(const QImage &image);
    void placeContentView();

    QString m_avatarURLString;
    std::function<void()> m_avatarTouchedBlock;
    QWidget *m_headerContentView = nullptr;
    QWidget *m_transparentView = nullptr;
    ImageView *m_headerImageView = nullptr;
    ImageView *m_avatarImageView = nullptr;
    Label *m_userNameLabel = nullptr;
    Label *m_describeLabel = nullptr;
    TapGestureRecognizer *m_nameTap = nullptr;
    QRectF m_contentFrame;
    QPointer<QWidget> m_host;
    double m_originY = 0;
    double m_transparentAlpha = 0;
    double m_scale = 1;
    double m_headerHeight = 0;
    double m_avatarHeight = 0;
    QNAuthManagementEngine *m_authEngine = nullptr;
};
