// The command line of kestrel-tf, parsed by CLI11.
#include "app/kestrel_tf/options.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <map>

#include "analysis/tf_methods.h"
#include "app/number_options.h"
#include "app/parameter_limits.h"
#include "signal/files/signal_reader.h"

namespace {

// "gabor, stft, wv, cw, cone": the methods' keys, in the table's order.
std::string MethodKeys(const char* between) {
    std::string keys;
    // The separator goes before each key but the first. The std::string on the right is what makes
    // the + a concatenation.
    for (const TfMethod& m : TfMethods()) keys += (keys.empty() ? "" : between) + std::string(m.key);
    return keys;
}

// Built on the first call and kept in a function-local static, so the pointer TfUsageLine takes
// from it stays valid for the rest of the run.
const std::string& Usage() {
    static const std::string usage = "Usage: kestrel-tf METHOD [OPTIONS] INPUT... -o OUTPUT   (METHOD: " +
                                     MethodKeys(", ") + "; kestrel-tf --help for more)";
    return usage;
}

// The panel's boundary extensions, but for the user-defined one, which takes
// samples the command line has no way to give.
const std::map<std::string, int> kExtensions = {
    {"zero", 0},   {"symmetric", 1},        {"periodic", 2},
    {"spline", 3}, {"first-derivative", 5}, {"second-derivative", 6}};
const std::map<std::string, OutputFormat> kFormats = {
    {"csv", OutputFormat::Csv}, {"npy", OutputFormat::Npy}, {"png", OutputFormat::Png}};

// A word from a list, the typed one quoted in the refusal.
CLI::Validator OneOf(std::vector<std::string> words) {
    std::string listed;
    for (const std::string& w : words) listed += (listed.empty() ? "" : ", ") + w;
    // The lambda captures words and listed by copy, because the validator is called at parse time,
    // long after this function has returned. CLI11 takes an empty string as acceptance and
    // anything else as the refusal to print.
    return CLI::Validator(
        [=](std::string& text) -> std::string {
            for (const std::string& w : words) {
                if (text == w) return "";
            }
            return QuotedText(text) + " is not one of " + listed;
        },
        "{" + listed + "}");
}

// A number as its option shows it: a whole number without decimals.
std::string ValueText(const TfParameter& p, double value) {
    // A choice is held as the index of its word, so the number is turned back into the word the
    // user would type.
    if (p.kind == TfValueKind::Choice) return TfWordOf(p, static_cast<int>(value));
    return CompactNumber(value);
}

// The help of a parameter's option: what it is, the methods that take it
// (when not all do) and their defaults where they differ, or the method's
// own upper limit where it is narrower. *shared: the default every method
// taking it has, when there is one.
std::string ParameterHelp(const TfParameter& p, bool* sharedDefault, double* shared) {
    // Gathers the methods that take p, each with its own default and limit. What these have in
    // common then decides the form of the help: one default for all, or a list by method.
    std::vector<std::pair<const TfMethod*, const TfMethodParameter*>> takers;
    for (const TfMethod& m : TfMethods()) {
        if (const TfMethodParameter* mp = TfTakes(m, p.id)) takers.emplace_back(&m, mp);
    }
    *sharedDefault = true;
    bool ownLimits = false;
    // Each default is compared with the first taker's, so one that differs is enough to clear the
    // flag for good.
    for (const auto& [m, mp] : takers) {
        *sharedDefault = *sharedDefault && mp->byDefault == takers.front().second->byDefault;
        ownLimits = ownLimits || TfHighestOf(*mp) < p.highest;
    }
    *shared = takers.empty() ? 0 : takers.front().second->byDefault;
    std::string help = p.help;
    // A narrower limit forces the list even when the defaults agree. With defaults of 128 for
    // gabor and 256 for stft, for example, the help ends in "(gabor 128; stft 256)".
    if (!*sharedDefault || ownLimits) {
        std::string each;
        for (const auto& [m, mp] : takers) {
            each += (each.empty() ? "" : "; ") + std::string(m->key) + " " + ValueText(p, mp->byDefault);
            if (TfHighestOf(*mp) < p.highest) each += ", at most " + CompactNumber(TfHighestOf(*mp));
        }
        return help + " (" + each + ")";
    }
    // Reached only with one shared default and no narrower limit. The keys are added as ", wv/cw"
    // when some method does not take p; AddParameterOption looks for that ", " to copy the list to
    // a switch's off form.
    if (takers.size() < TfMethods().size()) {
        std::string keys;
        for (const auto& [m, mp] : takers) keys += (keys.empty() ? "" : "/") + std::string(m->key);
        help += ", " + keys;
    }
    return help;
}

// The option of each parameter as the command line gave it.
struct GivenParameter {
    CLI::Option* option = nullptr;
    CLI::Option* off = nullptr;  // a switch's --offName
    double number = 0;
    std::string word;
    bool on = false, offGiven = false;
    // Counts occurrences on the command line rather than comparing values, so an option typed with
    // its default value is still given. The null tests are needed because off is set for switches
    // only.
    bool Given() const {
        return (option != nullptr && option->count() > 0) || (off != nullptr && off->count() > 0);
    }
};

// Registers one parameter with the parser. CLI11 keeps references to the fields of *given and
// writes them during app.parse, so *given must stay at the same address until parsing is over.
void AddParameterOption(CLI::App& app, const TfParameter& p, GivenParameter* given,
                        const char* group) {
    bool sharedDefault = false;
    double byDefault = 0;
    const std::string help = ParameterHelp(p, &sharedDefault, &byDefault);
    const std::string name = std::string("--") + p.name;
    switch (p.kind) {
        case TfValueKind::Switch: {
            const std::string onHelp = help + (sharedDefault && byDefault != 0 ? " (default)" : "");
            given->option = app.add_flag(name, given->on, onHelp)->group(group);
            std::string offHelp = p.offHelp;
            // The off form has its own help text and borrows only the list of methods. The first
            // ", " is taken as the start of that list, so a switch's help must not contain one
            // earlier.
            const std::size_t keys = help.find(", ");
            if (keys != std::string::npos) offHelp += help.substr(keys);
            if (sharedDefault && byDefault == 0) offHelp += " (default)";
            given->off = app.add_flag(std::string("--") + p.offName, given->offGiven, offHelp)
                             ->group(group);
            // Both forms on one line are refused. RequestOf can therefore read on alone: it is
            // true for the on form and still false when only the off form was typed.
            given->option->excludes(given->off);
            return;
        }
        case TfValueKind::Choice:
            given->option = app.add_option(name, given->word, help)
                                ->check(OneOf(std::vector<std::string>(p.words.begin(), p.words.end())));
            break;
        case TfValueKind::PowerOfTwo:
            given->option = app.add_option(name, given->number, help)
                                ->type_name("INT")
                                ->check(PowerOfTwoIn(static_cast<int>(p.lowest),
                                                     static_cast<int>(p.highest)));
            break;
        default:
            if (p.id == kTfTimeStep) {
                // A number, or "auto": the picture's grid, read after parsing.
                const CLI::Validator inRange =
                    NumberIn(p.lowest, p.highest, p.kind == TfValueKind::Whole);
                // Stored as text, since "auto" has no place in a double. The validator lets that
                // word through and hands anything else to the numeric range check; RequestOf
                // converts the number later.
                given->option =
                    app.add_option(name, given->word,
                                   help + "; auto: about a row per pixel column of the "
                                          "picture (the default for a PNG)")
                        ->type_name("INT|auto")
                        ->check(CLI::Validator(
                            [inRange](std::string& text) {
                                return text == "auto" ? std::string() : inRange(text);
                            },
                            ""));
                break;
            }
            given->option = app.add_option(name, given->number, help)
                                ->type_name(p.kind == TfValueKind::Whole ? "INT" : "FLOAT")
                                ->check(NumberIn(p.lowest, p.highest, p.kind == TfValueKind::Whole));
            break;
    }
    // Sets only the text shown in the help, not the bound variable. An option left out thus keeps
    // Given() false, and RequestOf leaves the method's own default in place.
    if (sharedDefault) given->option->default_str(ValueText(p, byDefault));
    given->option->group(group);
}

// The request the options make for method: its defaults, then what was
// given. "" or why the options cannot be computed together.
std::string RequestOf(const TfMethod& method, const GivenParameter* given, TfRequest* r) {
    *r = TfDefaultRequest(method.code);
    // The index doubles as the parameter's id, in the same order in which ParseTfOptions filled
    // the array.
    for (int k = 0; k < kTfParameterCount; k++) {
        const auto id = static_cast<TfParameterId>(k);
        const TfParameter& p = TfParameterOf(id);
        const GivenParameter& g = given[k];
        // With "auto" the request keeps the method's default time step; the wish itself reaches
        // the caller through timeStepRule.
        if (!g.Given() || (id == kTfTimeStep && g.word == "auto")) continue;
        double value = id == kTfTimeStep ? std::stod(g.word) : g.number;
        if (p.kind == TfValueKind::Switch) value = g.on ? 1 : 0;
        // The position of the word becomes the value: the first word gives 0, the second 1. OneOf
        // has already refused words outside the list, so the search finds one.
        if (p.kind == TfValueKind::Choice) {
            value = static_cast<double>(
                std::find(p.words.begin(), p.words.end(), g.word) - p.words.begin());
        }
        // The option's own check used the limit common to all methods; a narrower one can be
        // applied only now that the method is known. For a parameter the method does not take,
        // taken is null, the limit is skipped and the value is still set.
        const TfMethodParameter* taken = TfTakes(method, id);
        if (taken != nullptr && value > TfHighestOf(*taken)) {
            return std::string("--") + p.name + ": " + ValueText(p, value) + " is more than the " +
                   method.name + " takes (at most " + CompactNumber(TfHighestOf(*taken)) + ")";
        }
        p.set(*r, value);
    }
    // Run after all values are set, because it judges them together. A disagreement function that
    // returns a reason must also set atFault, which is used to look up the parameter named in the
    // message.
    if (method.disagreement != nullptr) {
        TfParameterId atFault = kTfParameterCount;
        const std::string why = method.disagreement(*r, &atFault);
        if (!why.empty()) {
            const TfParameter& p = TfParameterOf(atFault);
            return std::string("--") + p.name + ": " + ValueText(p, p.get(*r)) + " " + why;
        }
    }
    return "";
}

}  // namespace

const char* TfUsageLine() { return Usage().c_str(); }

// Registers the options, parses, then turns the words into the fields of *o. kOptionsShown comes
// with text in *out and kOptionsBad with a message in *err. kOptionsRun may also leave a note in
// *err, so the caller should print it in that case too.
int ParseTfOptions(int argc, const char* const* argv, TfOptions* o, std::string* out,
                   std::string* err) {
    *o = TfOptions{};
    CLI::App app{
        "Computes the time-frequency representation of each INPUT signal file (text or audio) "
        "by METHOD, as Kestrel's window does, and writes it as CSV, NPY (with a JSON sidecar) "
        "or a PNG picture.",
        "kestrel-tf"};
    app.set_version_flag("--version", std::string("kestrel-tf ") + KESTREL_VERSION);
    app.get_formatter()->column_width(34);
    app.footer(
        "Outputs: OUTPUT ending in .csv, .npy or .png writes that file (one INPUT); OUTPUT "
        "ending in / (or an existing folder) writes OUTPUT/{stem}.{format} for each INPUT.\n"
        "Without --db the numbers are the raw result; with --db, the decibels the window "
        "shows (10*log10 of the fraction of the maximum).\n"
        "Exit status: 0 every input written, 1 some failed (one line each on stderr), "
        "2 usage error.");

    std::string method;
    std::string methods;
    std::vector<std::string> keys;
    for (const TfMethod& m : TfMethods()) {
        methods += (methods.empty() ? "" : ", ") + std::string(m.key) + " (" + m.name + ")";
        keys.emplace_back(m.key);
    }
    // Restricting the word to the table's keys is what allows the result of TfMethodNamed to be
    // dereferenced below without a test.
    app.add_option("METHOD", method, methods)->required()->check(OneOf(keys));
    app.add_option("INPUT", o->inputs, "Signal files: text (numbers) or audio")->required();
    app.add_option("-o,--output", o->output, "Output file (.csv, .npy, .png) or folder (DIR/)")
        ->required();

    // The method table's parameters, ranges and defaults (the panel's).
    GivenParameter given[kTfParameterCount];
    for (int k = 0; k < kTfParameterCount; k++) {
        AddParameterOption(app, TfParameterOf(static_cast<TfParameterId>(k)), &given[k],
                           "Method parameters (the panel's)");
    }

    auto* inputs = "Input";
    // capture_default_str records the value the variable holds at this moment, so *o has to be
    // reset before the options are registered.
    app.add_option("--channel", o->channel, "Channel of an audio file, column of a text file, from 0")
        ->capture_default_str()->check(NumberIn(0, kHighestChannel, true))->group(inputs);
    // Only the range is checked here. Whether a rate is needed depends on the kinds of the INPUT
    // files, which the parser does not look at.
    app.add_option("--rate", o->rate,
                   "Samples per second of the text files, Hz: needed when an INPUT is text, "
                   "refused when every INPUT is audio (an audio file gives its own)")
        ->check(NumberIn(kLowestSampleRate, kHighestSampleRate, false))->group(inputs);
    app.add_option("--samples", o->samples,
                   "Samples read from a text file (default: all of it, at most " +
                       std::to_string(kLargestSampleCount) + ")")
        ->check(NumberIn(kFewestSamples, kLargestSampleCount, true))->group(inputs);

    auto* detrending = "Detrending (before the analysis)";
    auto* wavelet = app.add_option("--detrend", o->wavelet,
                                   "Remove the trend found with this wavelet (db4, sym8, ...)")
                        ->group(detrending);
    // needs(wavelet) refuses --level without --detrend, as --extension below does, so neither is
    // silently ignored.
    app.add_option("--level", o->level, "Trend level, 0..1 (1 the smoothest trend)")
        ->capture_default_str()->check(NumberIn(0, 1, false))->needs(wavelet)->group(detrending);
    std::string extension = "symmetric";
    app.add_option("--extension", extension, "Boundary extension of the detrending")
        ->capture_default_str()
        ->check(OneOf({"zero", "symmetric", "periodic", "spline", "first-derivative",
                       "second-derivative"}))
        ->needs(wavelet)->group(detrending);

    auto* output = "Output";
    app.add_flag("--db", o->decibel, "Decibels re maximum instead of the raw numbers")->group(output);
    std::string negative = "floor";
    app.add_option("--negative", negative,
                   "Values <= 0 (wv/cw/cone interference): floor (at the floor), or magnitude "
                   "(|v| in dB; the sign kept in a linear PNG, coloured about zero)")
        ->capture_default_str()->check(OneOf({"floor", "magnitude"}))->group(output);
    std::string format = "npy";
    app.add_option("--format", format, "Format of batch outputs (OUTPUT a folder)")
        ->capture_default_str()->check(OneOf({"csv", "npy", "png"}))->group(output);
    std::string dtype = "float64";
    app.add_option("--dtype", dtype, "NPY: the values' type (float32: half the size, rounded)")
        ->capture_default_str()->check(OneOf({"float64", "float32"}))->group(output);
    app.add_option("--range", o->range, "PNG: dB below the maximum that the colours span")
        ->capture_default_str()->check(NumberIn(kNarrowestRange, kWidestRange, false))
        ->group(output);
    app.add_option("--colours", o->colours, "PNG: colour map, a table in KolorPal/")
        ->capture_default_str()->group(output);
    app.add_option("--width", o->width, "PNG width, pixels")
        ->capture_default_str()->check(NumberIn(100, 20000, true))->group(output);
    app.add_option("-j,--jobs", o->jobs, "Files computed at once")
        ->capture_default_str()->check(NumberIn(1, 256, true))->group(output);
    app.add_flag("-q,--quiet", o->quiet, "No progress bar")->group(output);

    std::vector<std::string> args;
    // CLI11's vector overload takes its arguments from the back, so they are stored in reverse,
    // without the program name: "gabor in.txt -o out.csv" becomes out.csv, -o, in.txt, gabor. A
    // null entry becomes an empty string, as std::string cannot be built from null.
    for (int k = argc - 1; k > 0; k--) args.emplace_back(argv[k] ? argv[k] : "");
    try {
        // Help and version requests arrive as exceptions derived from CLI::ParseError. Their
        // handlers must stay ahead of the ParseError one, or --help would end as a usage error.
        app.parse(args);
    } catch (const CLI::CallForHelp&) {
        *out = app.help();
        return kOptionsShown;
    } catch (const CLI::CallForAllHelp&) {
        *out = app.help("", CLI::AppFormatMode::All);
        return kOptionsShown;
    } catch (const CLI::CallForVersion& e) {
        *out = std::string(e.what()) + "\n";
        return kOptionsShown;
    } catch (const CLI::ParseError& e) {
        *err = "kestrel-tf: " + PrintableText(e.what()) + "\n" + Usage() + "\n";
        return kOptionsBad;
    } catch (const std::exception& e) {
        *err = "kestrel-tf: " + PrintableText(e.what()) + "\n" + Usage() + "\n";
        return kOptionsBad;
    }
    // at() throws for an unknown key, and this is outside the try above. Each word offered by
    // --extension and --format must therefore have an entry in its map.
    o->extension = kExtensions.at(extension);
    o->format = kFormats.at(format);
    o->negative = negative == "magnitude" ? 1 : 0;
    o->singlePrecision = dtype == "float32";
    const GivenParameter& step = given[kTfTimeStep];
    // Three cases: no --time-step option typed gives Default, the word auto gives Auto, and a
    // number gives Given, even when it equals the method's default.
    o->timeStepRule = !step.Given()         ? TimeStepRule::Default
                      : step.word == "auto" ? TimeStepRule::Auto
                                            : TimeStepRule::Given;
    // Noted separately, because the finished request cannot tell a typed value from a default of
    // the same size.
    o->windowLengthGiven = given[kTfWindowLength].Given();
    o->fftSizeGiven = given[kTfFftSize].Given();
    const std::string disagreement = RequestOf(*TfMethodNamed(method), given, &o->request);
    if (!disagreement.empty()) {
        *err = "kestrel-tf: " + disagreement + "\n" + Usage() + "\n";
        return kOptionsBad;
    }
    // The window's rule: a window longer than the transform raises it.
    TfRequest& request = o->request;
    // Done after RequestOf, so that it sees the final window length and transform size, whether
    // typed or default. A change is not an error: the note goes to *err and the run goes on with
    // the fitted size.
    const int fitted = TfFittedFftSize(request);
    if (fitted != request.fftSize) {
        *err = "kestrel-tf: --fft-size: " + TfFftSizeRaisedNote(request.fftSize, fitted) + "\n";
        request.fftSize = fitted;
    }
    return kOptionsRun;
}
