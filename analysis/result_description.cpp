// The names of methods, windows and extensions, and the description of a
// result for its sidecar.
#include "analysis/result_description.h"

#include "analysis/tf_methods.h"

namespace {

// Translates numeric codes into words and gathers a request into a ResultDescription. Method and
// window names come from the shared method tables, while extension names come from this array,
// whose order must follow the extension codes because the code is the index.
const char* const kExtensionKeys[] = {"zero",         "symmetric",        "periodic",
                                      "spline",       "user-defined",     "first-derivative",
                                      "second-derivative"};

}  // namespace

const char* MethodKey(int method) {
    const TfMethod* m = TfMethodOf(method);
    return m != nullptr ? m->key : nullptr;
}

const char* MethodName(int method) {
    const TfMethod* m = TfMethodOf(method);
    return m != nullptr ? m->name : nullptr;
}

const char* WindowKey(int type) {
    return TfWordOf(TfParameterOf(kTfWindowType), type);
}

const char* ExtensionKey(int extension) {
    // The bound must match the array's seven entries; outside it, as for -1 or 7, the result is
    // empty text, not the null that MethodKey gives.
    return extension >= 0 && extension <= 6 ? kExtensionKeys[extension] : "";
}

ResultDescription DescribeResult(const TfRequest& r, const char* source, const char* values,
                                 const ResultDetrending& detrending) {
    using P = ResultParameter;
    ResultDescription d;
    d.detrending = detrending;
    d.method = MethodKey(r.method) ? MethodKey(r.method) : "";
    d.methodName = MethodName(r.method) ? MethodName(r.method) : "";
    d.source = source ? source : "";
    d.values = values ? values : "";
    d.parameters.push_back({"rate", P::Number, r.sampleRate, ""});
    d.parameters.push_back({"samples", P::Number, static_cast<double>(r.samples), ""});
    // Rate and samples come first for every result, then the method's own parameters in its
    // table's order; an unknown method adds none.
    if (const TfMethod* m = TfMethodOf(r.method)) {
        for (const TfMethodParameter& p : m->parameters) {
            const TfParameter& parameter = TfParameterOf(p.id);
            const double value = parameter.get(r);
            switch (parameter.kind) {
                case TfValueKind::Switch:
                    d.parameters.push_back({parameter.name, P::Flag, value, ""});
                    break;
                case TfValueKind::Choice:
                    // A choice is recorded as its word, with the numeric field left at 0; get
                    // returns a double, hence the conversion back to a code.
                    d.parameters.push_back({parameter.name, P::Text, 0, TfWordOf(parameter, int(value))});
                    break;
                default:
                    d.parameters.push_back({parameter.name, P::Number, value, ""});
                    break;
            }
        }
    }
    return d;
}

