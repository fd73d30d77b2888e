// _kestrel: the library kestrel-tf is made of, as Python sees it. The
// options are kestrel-tf's own (parsed by ParseTfOptions from the words the
// package makes of its keyword arguments), the steps are kestrel-tf's
// (tf_file_job), and a result's values are the kernel's storage, lent to
// numpy. The package kestrel (kestrel/__init__.py) gives the Python API.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <chrono>
#include <cstdint>
#include <cmath>
#include <condition_variable>
#include <exception>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "analysis/result_description.h"
#include "analysis/tf_methods.h"
#include "analysis/toolkit/progress.h"
#include "app/kestrel_tf/options.h"
#include "app/kestrel_tf/tf_file_job.h"
#include "app/kestrel_tf/tf_picture.h"
#include "app/parameter_limits.h"
#include "signal/files/signal_reader.h"

namespace py = pybind11;

namespace {

// kestrel-tf's options from the words of its command line after the program's
// name (the method first); an input and an output are supplied, the module
// naming its own. A usage error raises ValueError with kestrel-tf's message;
// a note (an FFT size raised to the window length) becomes a warning.
TfOptions OptionsOf(const std::vector<std::string>& words) {
    std::vector<std::string> all{"kestrel-tf"};
    all.insert(all.end(), words.begin(), words.end());
    all.insert(all.end(), {"signal", "-o", "signal.npy"});
    std::vector<const char*> argv;
    for (const std::string& w : all) argv.push_back(w.c_str());
    TfOptions options;
    std::string out, err;
    const int outcome =
        ParseTfOptions(static_cast<int>(argv.size()), argv.data(), &options, &out, &err);
    std::string line = err.substr(0, err.find('\n'));
    const std::string program = "kestrel-tf: ";
    if (line.compare(0, program.size(), program) == 0) line.erase(0, program.size());
    if (outcome != kOptionsRun) throw py::value_error(line.empty() ? out : line);
    if (!line.empty() && PyErr_WarnEx(PyExc_UserWarning, line.c_str(), 1) != 0) {
        throw py::error_already_set();
    }
    return options;
}

// A vector's storage as a numpy array, without a copy: the array's base owns it.
py::array_t<double> ArrayOf(std::vector<double>&& samples) {
    auto* kept = new std::vector<double>(std::move(samples));
    py::capsule base(kept, [](void* p) { delete static_cast<std::vector<double>*>(p); });
    return py::array_t<double>(static_cast<py::ssize_t>(kept->size()), kept->data(), base);
}

// A one-dimensional signal the window would take: finite samples, as many as
// the panel allows.
std::vector<double> SignalOf(const py::array_t<double, py::array::c_style | py::array::forcecast>& a) {
    if (a.ndim() != 1) {
        throw py::value_error("the signal must be one-dimensional; it has " +
                              std::to_string(a.ndim()) + " dimensions");
    }
    const py::ssize_t n = a.shape(0);
    if (n < kFewestSignalSamples) {
        throw py::value_error("the signal holds " + std::to_string(n) +
                              (n == 1 ? " sample" : " samples") + "; a signal needs at least " +
                              std::to_string(kFewestSignalSamples));
    }
    if (n > kLargestSampleCount) {
        throw py::value_error("the signal holds " + std::to_string(n) +
                              " samples; the most the window takes is " +
                              std::to_string(kLargestSampleCount));
    }
    const double* data = a.data();
    for (py::ssize_t i = 0; i < n; i++) {
        if (!std::isfinite(data[i])) {
            throw py::value_error("sample " + std::to_string(i) + " of the signal is not a finite number");
        }
    }
    return std::vector<double>(data, data + n);
}

// Raises the failure of a step: MemoryError for a lack of memory, else kind.
[[noreturn]] void RefuseStep(const std::string& why, PyObject* kind) {
    PyErr_SetString(why.find("not enough memory") != std::string::npos ? PyExc_MemoryError : kind,
                    why.c_str());
    throw py::error_already_set();
}

// Runs step on a thread of its own while the calling thread, without the
// GIL, waits for it; on the main thread, a signal (Ctrl-C) that raises in
// its Python handler sets progress->stop, and once the kernel has stopped
// the handler's exception is raised. step's own exception is raised as is.
template <typename Step>
void RunInterruptibly(SptProgress* progress, Step step) {
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
    std::exception_ptr failure;
    std::thread worker([&] {
        try {
            step();
        } catch (...) {
            failure = std::current_exception();
        }
        std::lock_guard<std::mutex> lock(mutex);
        done = true;
        ended.notify_all();
    });
    bool interrupted = false;
    for (;;) {
        {
            py::gil_scoped_release release;
            std::unique_lock<std::mutex> lock(mutex);
            if (ended.wait_for(lock, std::chrono::milliseconds(50), [&] { return done; })) break;
        }
        if (PyErr_CheckSignals() != 0) {
            interrupted = true;
            progress->stop = true;
            break;
        }
    }
    {
        py::gil_scoped_release release;
        worker.join();
    }
    if (interrupted) throw py::error_already_set();
    if (failure) std::rethrow_exception(failure);
}

// A computed result, with the options it was computed with.
struct Computed {
    TfOptions options;
    std::string source;  // the signal file, or "" for an array
    TfFileResult file;
};

const TfResult& ResultOf(const Computed& c) { return c.file.result; }

// The values as a read-only rows × columns array over the kernel's storage;
// the array's base holds a share of it.
py::array Values(const Computed& c) {
    const TfResult& r = ResultOf(c);
    auto* kept = new std::shared_ptr<double[]>(r.values);
    py::capsule base(kept, [](void* p) { delete static_cast<std::shared_ptr<double[]>*>(p); });
    const py::ssize_t rows = r.geometry.rows, columns = r.geometry.columns;
    py::array_t<double> a({rows, columns}, {columns * py::ssize_t(sizeof(double)), py::ssize_t(sizeof(double))},
                          kept->get(), base);
    py::detail::array_proxy(a.ptr())->flags &= ~py::detail::npy_api::NPY_ARRAY_WRITEABLE_;
    return a;
}

// The sidecar's parameters of the result, in its order: numbers, words and switches.
py::list Parameters(const Computed& c) {
    const ResultDescription d = DescribeResult(ResultOf(c).request, c.source.c_str(), "raw");
    py::list out;
    for (const ResultParameter& p : d.parameters) {
        py::object value;
        switch (p.kind) {
            case ResultParameter::Number:
                if (p.number == std::floor(p.number) && std::fabs(p.number) < 9e15) {
                    value = py::int_(static_cast<long long>(p.number));
                } else {
                    value = py::float_(p.number);
                }
                break;
            case ResultParameter::Text: value = py::str(p.text); break;
            case ResultParameter::Flag: value = py::bool_(p.number != 0); break;
        }
        out.append(py::make_tuple(p.name, value));
    }
    return out;
}

// The values as the window shows them under a scale: TfShownValue of each.
py::array_t<double> Shown(const Computed& c, int decibel, int negative) {
    const TfResult& r = ResultOf(c);
    py::array_t<double> out({py::ssize_t(r.geometry.rows), py::ssize_t(r.geometry.columns)});
    const TfDisplayScale scale = r.Scale(decibel, negative);
    const double* in = r.values.get();
    double* to = out.mutable_data();
    const long long count = r.Count();
    {
        py::gil_scoped_release release;
        for (long long k = 0; k < count; k++) to[k] = TfShownValue(scale, in[k]);
    }
    return out;
}

std::shared_ptr<Computed> Compute(const std::vector<std::string>& words,
                                  const py::array_t<double, py::array::c_style | py::array::forcecast>& signal,
                                  double rate) {
    auto c = std::make_shared<Computed>();
    c->options = OptionsOf(words);
    c->file.signal = SignalOf(signal);
    c->file.rate = rate;
    SptProgress progress;
    bool ok = false;
    RunInterruptibly(&progress, [&] {
        ok = ComputeTfSignal(c->options, "", &c->file, &progress, TfValuesUse::Held);
    });
    if (!ok) RefuseStep(c->file.error, PyExc_ValueError);
    // What stays is the result; the signal was the caller's.
    std::vector<double>().swap(c->file.signal);
    return c;
}

py::tuple ReadFileSignal(const std::vector<std::string>& words, const std::string& path) {
    const TfOptions options = OptionsOf(words);
    TfFileResult file;
    bool ok = false;
    {
        py::gil_scoped_release release;
        ok = ReadTfSignal(options, path, &file);
    }
    if (!ok) RefuseStep(file.error, PyExc_OSError);
    const double rate = file.rate;
    return py::make_tuple(ArrayOf(std::move(file.signal)), rate, file.note);
}

py::tuple DetrendSignal(const std::vector<std::string>& words, const std::string& dataDir,
                  const py::array_t<double, py::array::c_style | py::array::forcecast>& signal) {
    const TfOptions options = OptionsOf(words);
    TfFileResult file;
    file.signal = SignalOf(signal);
    std::vector<double> trend;
    bool ok = false;
    {
        py::gil_scoped_release release;
        ok = DetrendTfSignal(options, dataDir, &file, &trend);
    }
    if (!ok) RefuseStep(file.error, PyExc_ValueError);
    return py::make_tuple(ArrayOf(std::move(file.signal)), ArrayOf(std::move(trend)));
}

OutputFormat FormatNamed(const std::string& format) {
    if (format == "csv") return OutputFormat::Csv;
    if (format == "npy") return OutputFormat::Npy;
    if (format == "png") return OutputFormat::Png;
    throw py::value_error("format " + format + ": name csv, npy or png");
}

bool pictureRuntime = false;

// kestrel-tf's picture runtime, started on first use from the main thread.
void OpenPictures(const std::string& dataDir) {
    if (pictureRuntime) return;
    const py::object threading = py::module_::import("threading");
    if (!threading.attr("current_thread")().is(threading.attr("main_thread")())) {
        throw py::value_error("pictures are drawn on the interpreter's main thread only");
    }
    const std::string why = OpenPictureRuntime(dataDir);
    if (!why.empty()) throw py::value_error(why);
    pictureRuntime = true;
}

// Writes a result as kestrel-tf would with the output options in words
// (--db, --negative, --range, --colours, --width) to path.
void Save(const Computed& c, const std::vector<std::string>& words, const std::string& format,
          const std::string& path, const std::string& dataDir) {
    TfOptions options = OptionsOf(words);
    options.wavelet = c.options.wavelet;
    options.level = c.options.level;
    options.extension = c.options.extension;
    const OutputFormat f = FormatNamed(format);
    std::string why;
    if (f == OutputFormat::Png) {
        OpenPictures(dataDir);
        if (options.colours.find('/') != std::string::npos ||
            !std::filesystem::is_regular_file(dataDir + "/KolorPal/" + options.colours + ".txt")) {
            throw py::value_error("colours " + options.colours + ": no such colour map in " +
                                  dataDir + "/KolorPal");
        }
        // Qt draws on this thread: the GIL is kept.
        why = DrawTfPicture(options, c.file, path);
    } else {
        py::gil_scoped_release release;
        why = WriteTfNumbers(options, c.source, c.file, f, path);
    }
    if (!why.empty()) RefuseStep(why, PyExc_OSError);
}

// One file of a batch, as kestrel-tf computes and writes it: an empty error
// and the result's shape, or the error.
py::dict RunFile(const std::vector<std::string>& words, const std::string& input,
                 const std::string& output, const std::string& format, const std::string& dataDir) {
    const TfOptions options = OptionsOf(words);
    const OutputFormat f = FormatNamed(format);
    if (f == OutputFormat::Png) throw py::value_error("a batch writes csv or npy");
    std::string error;
    int rows = 0, columns = 0;
    {
        py::gil_scoped_release release;
        const TfFileResult r = ComputeTfFile(options, input, dataDir, nullptr, TfValuesUseOf(options, f));
        if (!r.ok) {
            error = r.error;
        } else {
            error = WriteTfNumbers(options, input, r, f, output);
            rows = r.result.geometry.rows;
            columns = r.result.geometry.columns;
        }
    }
    py::dict record;
    record["error"] = error;
    record["shape"] = error.empty() ? py::object(py::make_tuple(rows, columns)) : py::object(py::none());
    return record;
}

// The method table: each method's key, names and parameters with their
// kinds, ranges, defaults and words, for the package's keyword arguments.
py::list Methods() {
    py::list methods;
    for (const TfMethod& m : TfMethods()) {
        py::list parameters;
        for (const TfMethodParameter& mp : m.parameters) {
            const TfParameter& p = TfParameterOf(mp.id);
            const char* kinds[] = {"whole", "real", "power of two", "switch", "choice"};
            py::dict d;
            d["name"] = p.name;
            d["help"] = p.help;
            d["kind"] = kinds[static_cast<int>(p.kind)];
            d["lowest"] = p.lowest;
            d["highest"] = TfHighestOf(mp);
            d["default"] = mp.byDefault;
            d["words"] = std::vector<std::string>(p.words.begin(), p.words.end());
            d["off"] = p.offName != nullptr ? py::object(py::str(p.offName)) : py::object(py::none());
            parameters.append(d);
        }
        py::dict d;
        d["code"] = m.code;
        d["key"] = m.key;
        d["name"] = m.name;
        d["label"] = m.label;
        d["parameters"] = parameters;
        methods.append(d);
    }
    return methods;
}

}  // namespace

PYBIND11_MODULE(_kestrel, m) {
    m.doc() = "Kestrel's computation, as kestrel-tf runs it (use the package kestrel)";
    m.def("methods", &Methods);
    m.def("options_check", [](const std::vector<std::string>& words) { OptionsOf(words); });
    m.def("compute", &Compute, py::arg("words"), py::arg("signal"), py::arg("rate"));
    m.def("read", &ReadFileSignal, py::arg("words"), py::arg("path"));
    m.def("detrend", &DetrendSignal, py::arg("words"), py::arg("data_dir"), py::arg("signal"));
    m.def("run_file", &RunFile, py::arg("words"), py::arg("input"), py::arg("output"),
          py::arg("format"), py::arg("data_dir"));
    m.def("is_audio_file", [](const std::string& path) { return IsAudioSignalFile(path); });
    m.def("largest_sample_count", [] { return kLargestSampleCount; });

    py::class_<Computed, std::shared_ptr<Computed>>(m, "Computed")
        .def_property_readonly("values", &Values)
        .def_property_readonly("address", [](const Computed& c) {
            return reinterpret_cast<std::uintptr_t>(ResultOf(c).values.get());
        })
        .def_property_readonly("rows", [](const Computed& c) { return ResultOf(c).geometry.rows; })
        .def_property_readonly("columns", [](const Computed& c) { return ResultOf(c).geometry.columns; })
        .def_property_readonly("time_step_s", [](const Computed& c) { return ResultOf(c).geometry.dx; })
        .def_property_readonly("frequency_step_hz", [](const Computed& c) { return ResultOf(c).geometry.dy; })
        .def_property_readonly("method", [](const Computed& c) {
            return std::string(MethodKey(ResultOf(c).request.method));
        })
        .def_property_readonly("method_name", [](const Computed& c) {
            return std::string(MethodName(ResultOf(c).request.method));
        })
        .def_property_readonly("title", [](const Computed& c) { return TfRequestTitle(ResultOf(c).request); })
        .def_property_readonly("maximum", [](const Computed& c) { return ResultOf(c).statistics.maximum; })
        .def_property_readonly("parameters", &Parameters)
        .def("shown", &Shown, py::arg("decibel"), py::arg("negative"))
        .def("save", &Save, py::arg("words"), py::arg("format"), py::arg("path"), py::arg("data_dir"));
}
