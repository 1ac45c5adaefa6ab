// A native module that calls nothing of the core libraries, linked as the package's modules
// are but after --as-needed (what Debian's compiler passes outside sanitizer builds): its
// entries for the core libraries show whether loading any module of the package loads them.

#include <Python.h>

namespace
{
PyModuleDef definition = {
    PyModuleDef_HEAD_INIT, "needed_probe", nullptr, -1, nullptr, nullptr, nullptr, nullptr, nullptr};
} // namespace

PyMODINIT_FUNC PyInit_needed_probe()
{
    return PyModule_Create(&definition);
}
