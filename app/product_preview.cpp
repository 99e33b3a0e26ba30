/*
 * Shows the chosen product's picture without blocking the window thread. Each showProduct bumps
 * generation_, asks every older fetch to stop and starts a jthread. That thread fetches the bytes,
 * fits them into the box and posts deliver back to the window thread. deliver drops any result
 * whose generation is no longer the latest. Finished Fetch entries are reaped on later calls, and
 * the destructor stops and joins the rest.
 */
#include "app/product_preview.h"

#include <QLabel>
#include <QPixmap>
#include <atomic>
#include <limits>
#include <system_error>
#include <thread>

#include "app/main_window.h"
#include "ui/qt_text.h"
#include "ui/ui_seams.h"
#include "web/product_picture.h"

namespace korvalo::ui {

struct ProductPreview::Fetch {
    // Set by the worker as its last step; read on the window thread by reapFinished and
    // runningFetches.
    std::atomic<bool> finished{false};
    std::jthread thread;
};

QImage fittedPicture(const Bytes& bytes, QSize box) {
    QImage image;
    // loadFromData takes an int length, so larger buffers are refused.
    if (bytes.empty() || bytes.size() > std::size_t(std::numeric_limits<int>::max()) ||
        !image.loadFromData(reinterpret_cast<const uchar*>(bytes.data()),
                            static_cast<int>(bytes.size())))
        return {};
    // Example: a 400×300 picture into a 200×200 box becomes 200×150; a 100×80 picture keeps its
    // size.
    if (image.width() > box.width() || image.height() > box.height())
        image = image.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image;
}

ProductPreview::ProductPreview(MainWindow* window, Text itemUrl, PictureFetch fetch)
    : QObject(window),
      box_(window->productPictureBox()),
      itemUrl_(std::move(itemUrl)),
      fetch_(std::move(fetch)) {
    if (!fetch_) {
        // The default fetch captures its own copy of itemUrl_.
        fetch_ = [url = itemUrl_](const Text& productId, std::stop_token cancel) {
            return fetchProductPicture(productId, url, std::move(cancel));
        };
    }
    connect(window, &MainWindow::productChosen, this, &ProductPreview::showProduct);
    connect(window, &MainWindow::productPageRequested, this, &ProductPreview::openProductPage);
}

ProductPreview::~ProductPreview() {
    for (auto& f : fetches_) f->thread.request_stop();
    fetches_.clear();  // joins; results still queued for this object are dropped with it
}

void ProductPreview::showProduct(const QString& productId) {
    if (!box_) return;
    const unsigned generation = ++generation_;
    // Older fetches are only asked to stop, not joined here; they finish on their own and are
    // reaped later.
    for (auto& f : fetches_) f->thread.request_stop();
    reapFinished();
    // The previous product's picture must not stand for this one while it loads.
    box_->clear();

    const Text id = trim(toText(productId));
    const QString shownId = toQString(id);
    // Fitted into the box's inside, so its frame never clips the picture.
    const QSize box =
        box_->contentsRect().size().boundedTo(QSize(kPreviewPictureSize, kPreviewPictureSize));
    auto fetch = std::make_unique<Fetch>();
    Fetch* running = fetch.get();
    // Pushed before the thread starts; std::list keeps the node's address, so `running` stays
    // valid until the entry is erased, and erasing joins first.
    fetches_.push_back(std::move(fetch));
    try {
        running->thread = std::jthread([this, running, generation, id, shownId, box,
                                        fetchBytes = fetch_](std::stop_token cancel) {
            QImage picture;
            try {
                if (!id.empty()) {
                    const Bytes bytes = fetchBytes(id, cancel);
                    // A cancel that arrives during the fetch skips decoding.
                    if (!cancel.stop_requested()) picture = fittedPicture(bytes, box);
                }
            } catch (...) {
                picture = {};  // a failed fetch shows nothing
            }
            // `this` outlives the thread: the destructor joins before the object goes.
            if (!cancel.stop_requested()) {
                QMetaObject::invokeMethod(
                    this,
                    [this, generation, shownId, picture] { deliver(generation, shownId, picture); },
                    Qt::QueuedConnection);
            }
            // Set even when cancelled, after any post, so reaping never drops a thread that could
            // still post.
            running->finished = true;
        });
    } catch (const std::system_error&) {
        // No thread to be had: the box stays empty, as for any failed fetch.
        fetches_.pop_back();
        showNoPicture(shownId);
        emit pictureShown(shownId, false);
    }
}

void ProductPreview::deliver(unsigned generation, const QString& productId, const QImage& picture) {
    reapFinished();
    // A result for an older choice is ignored; the newer call already cleared the box.
    if (generation != generation_ || !box_) return;
    if (picture.isNull())
        showNoPicture(productId);
    else
        box_->setPixmap(QPixmap::fromImage(picture));
    emit pictureShown(productId, !picture.isNull());
}

void ProductPreview::showNoPicture(const QString& productId) {
    if (!box_) return;
    box_->clear();
    // A grey square alone would look like a picture still on its way.
    if (!productId.isEmpty()) box_->setText(kNoPictureText);
}

void ProductPreview::openProductPage(const QString& productId) const {
    const Text id = trim(toText(productId));
    if (id.empty()) return;
    seams().openUrl(toQString(productPageUrl(id, itemUrl_)));
}

int ProductPreview::runningFetches() const {
    int running = 0;
    for (const auto& f : fetches_) running += f->finished ? 0 : 1;
    return running;
}

void ProductPreview::reapFinished() {
    // Erasing a finished entry joins its jthread, which has at most its return left to run.
    fetches_.remove_if([](const std::unique_ptr<Fetch>& f) { return f->finished.load(); });
}

}  // namespace korvalo::ui
