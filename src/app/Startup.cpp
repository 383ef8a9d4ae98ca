// Start-up and run flow.
#include "app/Startup.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "app/CommandLine.h"
#include "app/Settings.h"
#include "apt/AptWriter.h"
#include "inc/IncStream.h"
#include "engine/Translator.h"
#include "resources/StringTable.h"

namespace zeftran {

namespace {

bool pathExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

}  // namespace

std::string fillPathReason(int id, const std::string& path, const std::string& reason) {
    std::string fmt(loadString(id));
    std::string out;
    size_t arg = 0;
    for (size_t i = 0; i < fmt.size(); ++i) {
        if (fmt[i] == '%' && i + 1 < fmt.size() && fmt[i + 1] == 's') {
            out += arg++ == 0 ? path : reason;
            ++i;
        } else {
            out += fmt[i];
        }
    }
    return out;
}

namespace {

std::string executableFolder() {
    std::string buf(4096, '\0');
    ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size() - 1);
    if (n <= 0) return {};
    buf.resize(static_cast<size_t>(n));
    size_t slash = buf.rfind('/');
    return slash == std::string::npos ? std::string() : buf.substr(0, slash);
}

}  // namespace

std::string systemReason(int e) {
    switch (e) {
    case ENOENT: return "tiedostoa tai hakemistoa ei ole";
    case EACCES: return "lupa evätty";
    case EPERM: return "toiminto ei ole sallittu";
    case EISDIR: return "on hakemisto";
    case ENOTDIR: return "polun osa ei ole hakemisto";
    case ENOSPC: return "laitteella ei ole tilaa";
    case EROFS: return "tiedostojärjestelmä on vain luettavissa";
    case EIO: return "siirräntävirhe";
    case EDQUOT: return "levykiintiö ylittyi";
    case ENAMETOOLONG: return "nimi on liian pitkä";
    default: return std::strerror(e);
    }
}

std::string helpFilePath() {
    const std::string folder = executableFolder();
    std::string local = folder + "/Help/VELMARC.chm";
    if (pathExists(local)) return local;
#ifdef ZEFTRAN_DATADIR
    std::string installed = std::string(ZEFTRAN_DATADIR) + "/Help/VELMARC.chm";
    if (pathExists(installed)) return installed;
#endif
    return local;
}

int runApplication(const std::vector<std::string>& args, Frontend& frontend) {
    TranslatorOptions options;
    ModalState modal;
    LoadSettings(options);
    ParseCommandLine(options, args);

    const bool direct =
        !options.inputPath.empty() && !options.outputPath.empty() && !options.forceDialog;
    if (direct) {
        if (options.warnOverwrite && pathExists(options.outputPath) &&
            !frontend.confirmOverwrite())
            return kExitNothingToRun;
    } else {
        TranslatorOptions edited = options;
        switch (frontend.showOptionsDialog(edited, helpFilePath())) {
        case DialogOutcome::Unavailable:
        case DialogOutcome::Cancelled:
            return kExitNothingToRun;
        case DialogOutcome::Accepted:
            edited.forceDialog = options.forceDialog;
            options = edited;
            if (options.outputMatrix) options.worldCoordinates = 1;
            break;
        }
    }
    if (options.inputPath.empty() || options.outputPath.empty()) return kExitNothingToRun;

    RunResult r;
    try {
        r = translate(options, modal, frontend.progress(), frontend.messages());
    } catch (const OutputError& e) {
        frontend.reportError(fillPathReason(kStrOutputWriteFailed, options.outputPath,
                                            systemReason(e.code.value())));
        return kExitFailed;
    } catch (const InputError& e) {
        frontend.reportError(
            fillPathReason(kStrInputReadFailed, options.inputPath, systemReason(e.code.value())));
        return kExitFailed;
    } catch (...) {
        // Anything else (memory exhausted, say) ends the run as well, silently;
        // the precisions are not stored.
        return kExitFailed;
    }
    if (r.openFailure)
        frontend.reportError(fillPathReason(
            r.openFailure->input ? kStrInputOpenFailed : kStrOutputOpenFailed,
            r.openFailure->path, systemReason(r.openFailure->code.value())));
    SaveSettings(options);
    return r.result == 0 ? kExitTranslated : kExitFailed;
}

}  // namespace zeftran
