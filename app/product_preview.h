// The main window's product preview: choosing a product id shows that product's picture in
// 图片框3, and the page buttons (图片框2 here, 图片框1 of the plan window) open the product page in
// the default browser.
#pragma once

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>
#include <functional>
#include <list>
#include <memory>
#include <stop_token>

#include "text/text.h"
#include "web/settings.h"

class QLabel;

namespace korvalo::ui {

class MainWindow;

// The picture bytes of a product id (GBK), fetched on a worker thread; empty bytes on any
// failure. Must return soon once `cancel` is requested.
using PictureFetch = std::function<Bytes(const Text& productId, std::stop_token cancel)>;

// The largest picture 图片框3 shows; bigger ones are scaled down with their aspect kept.
inline constexpr int kPreviewPictureSize = 200;

// What 图片框3 says when a product's picture cannot be found on its page or fetched.
inline const QString kNoPictureText = QStringLiteral("未能获取宝贝图片");

// Decodes picture bytes and scales a picture larger than `box` down into it, aspect kept; a
// smaller one keeps its size. A null image for empty or undecodable bytes.
QImage fittedPicture(const Bytes& bytes, QSize box);

class ProductPreview : public QObject {
    Q_OBJECT
  public:
    // Binds itself to the window's product signals and becomes the window's child. `itemUrl`
    // is the product page host ("https://host[:port]"); `fetch` defaults to fetching the
    // product page and then its picture from that host.
    explicit ProductPreview(MainWindow* window, Text itemUrl = korvalo::itemUrl(),
                            PictureFetch fetch = {});
    // Cancels every running fetch and waits for it (a cancelled fetch ends at once).
    ~ProductPreview() override;

    // Fetches the picture of the product id (blanks around it trimmed) without blocking;
    // a newer call wins over every older fetch, which is cancelled.
    void showProduct(const QString& productId);
    // Opens the product page in the default browser; nothing for a blank id.
    void openProductPage(const QString& productId) const;

    // Fetches started and not yet finished (cancelled ones end promptly).
    int runningFetches() const;

  signals:
    // 图片框3 now shows the outcome of the latest choice: the picture, or (no picture) the
    // text kNoPictureText, or nothing for a blank id.
    void pictureShown(const QString& productId, bool hasPicture);

  private:
    struct Fetch;
    void deliver(unsigned generation, const QString& productId, const QImage& picture);
    void showNoPicture(const QString& productId);
    void reapFinished();

    QPointer<QLabel> box_;
    Text itemUrl_;
    PictureFetch fetch_;
    unsigned generation_ = 0;  // of the latest choice; older results are dropped
    std::list<std::unique_ptr<Fetch>> fetches_;
};

}  // namespace korvalo::ui
