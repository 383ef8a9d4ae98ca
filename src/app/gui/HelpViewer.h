// Help: the compiled help file opened once and kept, and a help window that
// shows one topic of it.
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <QByteArray>
#include <QPointer>
#include <QString>
#include <QTextBrowser>

namespace zeftran {

// The topic the help button opens.
inline const QString& helpTopic() {
    static const QString topic = QStringLiteral("Zeftran/zeftranINC_To_APT.htm");
    return topic;
}

// An open compiled help file.
class HelpDocument {
public:
    virtual ~HelpDocument() = default;
    // The bytes of the file's object `path` ("/Zeftran/a.htm"), or nothing.
    virtual std::optional<QByteArray> read(const QString& path) = 0;
};

// Opens a compiled help file with chmlib; null when the file cannot be read
// or the program was built without chmlib.
std::unique_ptr<HelpDocument> openCompiledHelp(const QString& file);

// A browser whose pages, style sheets and images come from a HelpDocument.
class HelpBrowser : public QTextBrowser {
    Q_OBJECT
public:
    explicit HelpBrowser(HelpDocument& document, QWidget* parent = nullptr);
    QVariant loadResource(int type, const QUrl& name) override;

protected:
    // Esc and Ctrl+W (and the platform's close key) close the window.
    void keyPressEvent(QKeyEvent* event) override;

private:
    HelpDocument& document_;
};

// The help command. The help file is opened on the first request only and
// kept for the rest of the program; after a failed open no further attempt
// is made and requests show nothing. A topic the file lacks shows nothing.
class HelpService {
public:
    using Opener = std::function<std::unique_ptr<HelpDocument>(const QString& file)>;
    explicit HelpService(Opener opener = openCompiledHelp);
    ~HelpService();

    // Shows `topic` of `file` in the help window, a window of its own above
    // `owner` (so that it stays usable beside a modal dialog).
    void showTopic(const QString& file, const QString& topic, QWidget* owner);

    // The help window, or null while none is open.
    QWidget* window() const { return window_; }

private:
    Opener opener_;
    bool openAttempted_ = false;
    std::unique_ptr<HelpDocument> document_;
    QPointer<HelpBrowser> window_;
};

}  // namespace zeftran
