#pragma once

// numpy as the reference a Python user would pick, measured in the benchmark's own process
// beside the library's paths (interleaved with them, on the same bytes), through an
// embedded interpreter. Each reference is a Python callable without arguments made once
// per benchmark from the C++ source data; the timed loop calls it.

// Python's headers name a member `slots`, which Qt defines as a macro.
#pragma push_macro("slots")
#undef slots
#define PY_SSIZE_T_CLEAN
#include <Python.h>
#pragma pop_macro("slots")

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

namespace Bench::Numpy
{
//! The helpers the references are made by: `conversion` is numpy's way to convert pixel
//! types as the library does (values clipped into the target's range, then astype; a
//! plain astype where the target holds every value; a copy for the same type).
inline constexpr const char* HelperSource = R"PY(
import numpy as np
np.seterr(all="ignore")

def bounds(s, t):
    if s == t:
        return None
    if np.issubdtype(t, np.floating):
        if t == np.float32 and s == np.float64:
            limit = np.finfo(np.float32).max
            return -limit, limit
        return None
    info = np.iinfo(t)
    if np.issubdtype(s, np.integer):
        source_info = np.iinfo(s)
        if source_info.min >= info.min and source_info.max <= info.max:
            return None
        return max(info.min, source_info.min), min(info.max, source_info.max)
    return s(info.min), s(info.max)

def conversion(view, source, target):
    a = np.frombuffer(view, dtype=source).copy()
    s, t = np.dtype(source).type, np.dtype(target).type
    limits = bounds(s, t)
    if s == t:
        return a.copy
    if limits is None:
        return lambda: a.astype(t)
    lo, hi = limits
    return lambda: np.clip(a, lo, hi).astype(t)
)PY";

//! The namespace of the helpers, the interpreter started once; null (with the reason
//! printed) when Python or numpy cannot be started.
inline PyObject* helpers()
{
    static PyObject* const names = []() -> PyObject* {
        Py_InitializeEx(0);
        PyObject* module = PyImport_AddModule("__main__"); // borrowed
        PyObject* globals = module != nullptr ? PyModule_GetDict(module) : nullptr;
        PyObject* done = globals != nullptr ? PyRun_String(HelperSource, Py_file_input, globals, globals) : nullptr;
        if (done == nullptr)
        {
            std::fprintf(stderr, "numpy reference unavailable:\n");
            PyErr_Print();
            return nullptr;
        }
        Py_DECREF(done);
        return globals;
    }();
    return names;
}

//! A reference made by `function(memoryview of bytes, *texts)`; null when it could not be made.
inline PyObject* make(const char* function, const void* bytes, std::size_t size, const std::vector<std::string>& texts)
{
    PyObject* names = helpers();
    PyObject* maker = names != nullptr ? PyDict_GetItemString(names, function) : nullptr; // borrowed
    if (maker == nullptr)
        return nullptr;
    PyObject* arguments = PyTuple_New(Py_ssize_t(texts.size() + 1));
    PyTuple_SET_ITEM(
        arguments, 0,
        PyMemoryView_FromMemory(static_cast<char*>(const_cast<void*>(bytes)), Py_ssize_t(size), PyBUF_READ));
    for (std::size_t i = 0; i < texts.size(); ++i)
        PyTuple_SET_ITEM(arguments, Py_ssize_t(i + 1), PyUnicode_FromString(texts[i].c_str()));
    PyObject* callable = PyObject_CallObject(maker, arguments);
    Py_DECREF(arguments);
    if (callable == nullptr)
        PyErr_Print();
    return callable;
}

//! Calls `callable` once; false (the benchmark marked failed) when it raised.
inline bool call(benchmark::State& state, PyObject* callable)
{
    PyObject* result = PyObject_CallNoArgs(callable);
    if (result == nullptr)
    {
        PyErr_Print();
        state.SkipWithError("numpy reference failed");
        return false;
    }
    Py_DECREF(result);
    return true;
}

//! Times `callable` in the benchmark's loop, then releases it; a failure to make or call it
//! fails the benchmark.
inline void time(benchmark::State& state, PyObject* callable)
{
    if (callable == nullptr)
    {
        state.SkipWithError("numpy reference unavailable");
        return;
    }
    for (auto _ : state)
        if (!call(state, callable))
            break;
    Py_DECREF(callable);
}
} // namespace Bench::Numpy
