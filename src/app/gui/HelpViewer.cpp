// Help: reading the compiled help file with chmlib and the help window.
#include "app/gui/HelpViewer.h"

#include <QFile>
#include <QKeyEvent>
#include <QUrl>

#ifdef ZEFTRAN_HAVE_CHMLIB
#include <chm_lib.h>
#endif

#include "app/gui/ProgramIcon.h"

namespace zeftran {

namespace {

// Serves help pages out of one compiled file to a text browser. HelpService opens the document on
// demand and points the browser at a "chm" URL; the browser's loadResource then turns that URL,
// and the images and links of the page, into reads from the document. The browser holds only a
// reference, so the document must outlive it.
const QString kScheme = QStringLiteral("chm");

#ifdef ZEFTRAN_HAVE_CHMLIB
class ChmDocument : public HelpDocument {
public:
    explicit ChmDocument(chmFile* file) : file_(file) {}
    ~ChmDocument() override { chm_close(file_); }

    std::optional<QByteArray> read(const QString& path) override {
        chmUnitInfo unit{};
        const QByteArray name = path.toUtf8();
        if (chm_resolve_object(file_, name.constData(), &unit) != CHM_RESOLVE_SUCCESS)
            return std::nullopt;
        // Help pages are small; anything past 64 MiB is not a page of ours.
        constexpr LONGUINT64 kLimit = LONGUINT64{64} << 20;
        // Checked before the buffer is allocated, since the length comes from the file.
        if (unit.length > kLimit) return std::nullopt;
        QByteArray bytes(static_cast<qsizetype>(unit.length), Qt::Uninitialized);
        LONGINT64 got = chm_retrieve_object(file_, &unit,
                                            reinterpret_cast<unsigned char*>(bytes.data()), 0,
                                            static_cast<LONGINT64>(unit.length));
        // A short read counts as a missing object, so uninitialized bytes are never returned.
        if (got != static_cast<LONGINT64>(unit.length)) return std::nullopt;
        return bytes;
    }

private:
    chmFile* file_;
};
#endif

}  // namespace

std::unique_ptr<HelpDocument> openCompiledHelp(const QString& file) {
#ifdef ZEFTRAN_HAVE_CHMLIB
    if (chmFile* f = chm_open(QFile::encodeName(file).constData())) return std::make_unique<ChmDocument>(f);
#else
    (void)file;
#endif
    return nullptr;
}

HelpBrowser::HelpBrowser(HelpDocument& document, QWidget* parent)
    : QTextBrowser(parent), document_(document) {
    // Makes it a top-level window even though it has a parent.
    setWindowFlag(Qt::Window);
    setWindowIcon(programIcon());
    setOpenExternalLinks(false);
    resize(720, 640);
    connect(this, &QTextBrowser::sourceChanged, this, [this] {
        const QString title = documentTitle();
        setWindowTitle(title.isEmpty() ? QStringLiteral("VELMARC") : title);
    });
}

QVariant HelpBrowser::loadResource(int type, const QUrl& name) {
    // Other schemes yield nothing, so pages cannot pull in web or disk files.
    if (name.scheme() != kScheme) return {};
    if (std::optional<QByteArray> bytes = document_.read(name.path())) return *bytes;
    return QTextBrowser::loadResource(type, name);
}

void HelpBrowser::keyPressEvent(QKeyEvent* event) {
    const bool ctrlW = event->key() == Qt::Key_W && event->modifiers() == Qt::ControlModifier;
    if ((event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) || ctrlW ||
        event->matches(QKeySequence::Close)) {
        close();
        return;
    }
    QTextBrowser::keyPressEvent(event);
}

HelpService::HelpService(Opener opener) : opener_(std::move(opener)) {}

// The window goes before document_, which it refers to. QPointer is null if the owner has already
// deleted it, and deleting null does nothing.
HelpService::~HelpService() { delete window_.data(); }

void HelpService::showTopic(const QString& file, const QString& topic, QWidget* owner) {
    if (!openAttempted_) {
        // Set before the attempt, so a failure is not retried.
        openAttempted_ = true;
        if (opener_) document_ = opener_(file);
    }
    if (!document_) return;
    QUrl url;
    url.setScheme(kScheme);
    url.setPath(QLatin1Char('/') + topic);
    // Tests the topic first, so a missing one leaves an open window as it was.
    if (!document_->read(url.path())) return;
    if (!window_) window_ = new HelpBrowser(*document_, owner);
    window_->setSource(url, QTextDocument::HtmlResource);
    window_->show();
    window_->raise();
    window_->activateWindow();
}

}  // namespace zeftran
