// Start-up and run flow.
#include "app/Startup.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <new>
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

// Settles the options of a run, carries it out and turns the outcome into an exit status. Options
// build up in layers: defaults, the settings file, the command line, then the user's edits in the
// dialog, unless both paths were given and no dialog was forced. The path comparisons keep the
// output from being the input or the settings file, and must pass before translate is called.
// Failures arrive as exceptions or as fields of the run's result and reach the user through the
// Frontend. The precisions are stored last, after a successful run.
bool pathExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

// Whether two paths name one file: the same device and inode, or, where
// neither exists yet, the same place.
bool sameFile(const std::string& a, const std::string& b) {
    struct stat sa {}, sb {};
    // stat follows links, so a link and its target compare equal here, and a link to nothing
    // counts as not existing.
    const bool hasA = ::stat(a.c_str(), &sa) == 0, hasB = ::stat(b.c_str(), &sb) == 0;
    if (hasA && hasB) return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    if (hasA || hasB) return false;
    std::error_code ea, eb;
    // Resolves what exists of each path and normalises the rest as text: with /tmp/x absent,
    // /tmp/x/../a.apt becomes /tmp/a.apt. An error on either side counts as different files.
    const auto ca = std::filesystem::weakly_canonical(a, ea), cb = std::filesystem::weakly_canonical(b, eb);
    return !ea && !eb && ca == cb;
}

std::string executableFolder() {
    std::string buf(4096, '\0');
    ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size() - 1);
    if (n <= 0) return {};
    // readlink writes no terminating zero and returns the length, so the buffer is cut to it;
    // otherwise the padding zeros would stay in the path.
    buf.resize(static_cast<size_t>(n));
    size_t slash = buf.rfind('/');
    return slash == std::string::npos ? std::string() : buf.substr(0, slash);
}

}  // namespace

std::string fillPathReason(int id, const std::string& path, const std::string& reason) {
    return fillString(id, {path, reason});
}

std::string helpFilePath() {
    const std::string folder = executableFolder();
    std::string local = folder + "/Help/VELMARC.chm";
    if (pathExists(local)) return local;
#ifdef ZEFTRAN_DATADIR
    std::string installed = std::string(ZEFTRAN_DATADIR) + "/Help/VELMARC.chm";
    if (pathExists(installed)) return installed;
#endif
    // Neither candidate was found, yet the path beside the executable is returned, so callers must
    // expect a name that does not open.
    return local;
}

void Frontend::reportNotice(const std::string& text) {
    std::fprintf(stderr, "zeftran: %s\n", text.c_str());
    std::fflush(stderr);
}

std::optional<std::string> outputRefusal(const TranslatorOptions& options) {
    if (options.outputPath.empty()) return std::nullopt;
    if (!options.inputPath.empty() && sameFile(options.inputPath, options.outputPath))
        return fillString(kStrOutputIsInput, {options.outputPath, options.inputPath});
    // The settings file, whichever of its path and the run's paths is the
    // link to the other, existing or not.
    const std::string settings = settingsFilePath();
    if (settings.empty()) return std::nullopt;
    if (settingsFileState({options.outputPath}) == SettingsState::RunFile)
        return fillString(kStrOutputIsSettings, {options.outputPath, settings});
    if (!options.inputPath.empty() && settingsFileState({options.inputPath}) == SettingsState::RunFile)
        return fillString(kStrSettingsIsInput, {settings, options.inputPath});
    return std::nullopt;
}

int runApplication(const std::vector<std::string>& args, Frontend& frontend) {
    TranslatorOptions options;
    ModalState modal;
    // The settings are read only when they are none of the files the
    // command line names.
    TranslatorOptions named;
    // This first parse only finds the two paths; the one that counts comes after loading, so that
    // switches override stored values.
    ParseCommandLine(named, args);
    LoadSettings(options, {named.inputPath, named.outputPath});
    // Taken before the switches apply, so that a precision given for this run can be told from the
    // remembered one.
    const TranslatorOptions stored = options;
    ParseCommandLine(options, args);

    // Captures by reference: called after the dialog, it checks the paths accepted there.
    auto refused = [&] {
        std::optional<std::string> refusal = outputRefusal(options);
        if (refusal) frontend.reportError(*refusal);
        return refusal.has_value();
    };
    const bool direct =
        !options.inputPath.empty() && !options.outputPath.empty() && !options.forceDialog;
    if (direct) {
        if (refused()) return kExitFailed;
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
    // The direct run was checked before its overwrite question; paths from the dialog are checked
    // here.
    if (!direct && refused()) return kExitFailed;

    // A precision outside what the dialog accepts serves this run only: once
    // stored, it would govern every later run.
    TranslatorOptions remembered = options;
    for (auto [field, name] : {std::pair{&TranslatorOptions::decimalPrecision, "-PRECISION"},
                               std::pair{&TranslatorOptions::vectorPrecision, "-VPRECISION"}}) {
        // With 4 stored and 20 given, the run uses 20, but 4 is kept for storing and a notice
        // appears. With 8 given, 8 is stored. An out-of-range value equal to the stored one passes
        // without a notice.
        const int32_t v = options.*field;
        if (v == stored.*field || (v >= 1 && v <= 16)) continue;
        remembered.*field = stored.*field;
        frontend.reportNotice(fillString(kStrPrecisionNotStored, {name, std::to_string(v)}));
    }

    // Memory exhausted, or anything else unforeseen: the old output stays,
    // the precisions are not stored.
    auto aborted = [&](int reason) {
        // Building the message allocates and may throw again when memory is exhausted; the exit
        // status must still be returned.
        try {
            frontend.reportError(fillString(kStrRunAborted, {std::string(loadString(reason))}));
        } catch (...) {
        }
        return kExitFailed;
    };
    // From here to the end a signal leaves neither output nor settings half
    // written.
    files::InterruptCleanup cleanup;
    RunResult r;
    try {
        r = translate(options, modal, frontend.progress(), frontend.messages());
    } catch (const OutputError& e) {
        frontend.reportError(fillString(kStrOutputWriteFailed,
                                       {options.outputPath, systemReason(e.code.value())}));
        return kExitFailed;
    } catch (const std::bad_alloc&) {
        return aborted(kStrOutOfMemory);
    } catch (...) {
        return aborted(kStrUnexpectedError);
    }
    if (r.openFailure) {
        const OpenFailure& f = *r.openFailure;
        if (f.kind == OpenFailure::SameFile) {
            frontend.reportError(fillString(kStrOutputIsInput, {options.outputPath, options.inputPath}));
            return kExitFailed;
        }
        if (f.kind == OpenFailure::NoTemporary || f.kind == OpenFailure::NoRename) {
            frontend.reportError(f.kind == OpenFailure::NoTemporary
                                     ? fillString(kStrOutputNoTemporary, {f.path, systemReason(f.code.value())})
                                     : fillString(kStrOutputNoRename, {f.path}));
            return kExitFailed;
        }
        // The input or output could not be opened. There is no return here, but openFailure keeps
        // translated false, so nothing is stored and the status is kExitFailed.
        frontend.reportError(fillString(
            f.kind == OpenFailure::Input ? kStrInputOpenFailed : kStrOutputOpenFailed,
            {f.path, systemReason(f.code.value())}));
    }
    if (r.readFailure)
        frontend.reportError(fillString(
            kStrInputReadFailed,
            {options.inputPath, *r.readFailure == inputChangedError()
                                    ? std::string(loadString(kStrInputLengthChanged))
                                    : systemReason(r.readFailure->value())}));
    // Stored only from a run that went well.
    const bool translated = r.result == 0 && !r.malformedReported && !r.openFailure && !r.readFailure;
    if (translated) SaveSettings(remembered);
    return translated ? kExitTranslated : kExitFailed;
}

}  // namespace zeftran
