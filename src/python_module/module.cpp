// The Python extension module `brevora`: its two functions, their argument binding,
// the conversion between Python strings and UTF-8, and the mapping of failures.

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/utils/code_units.hpp"
#include "core/utils/free_memory.hpp"
#include "core/utils/thread_pool.hpp"
#include "python_module/entry_points.hpp"

namespace {
using brevora::BodyError;

// The class of failures that unwind out of a call: derived directly from
// BaseException so that `except Exception` does not swallow a broken invariant.
PyObject* panic_exception_class() {
    static PyObject* cls = nullptr;
    if (cls == nullptr) {
        cls = PyErr_NewExceptionWithDoc(
            "brevora.PanicException",
            "An internal failure of the brevora library that unwound out of a call.",
            PyExc_BaseException, nullptr);
    }
    return cls;
}

constexpr const char* kGenericPanicText = "internal error in the brevora library";

void raise_panic(const char* message) {
    PyObject* cls = panic_exception_class();
    if (cls == nullptr) {
        std::fputs("uncaught panic at ffi boundary\n", stderr);
        std::abort();
    }
    PyErr_SetString(cls, (message != nullptr && *message != '\0') ? message : kGenericPanicText);
}

// Binds the single parameter `param` of `fname` from fast-call arguments. Returns a
// borrowed reference, or null with TypeError set.
PyObject* bind_single_argument(const char* fname, const char* param, PyObject* const* args,
                               Py_ssize_t nargs, PyObject* kwnames) {
    if (nargs > 1) {
        PyErr_Format(PyExc_TypeError, "%s() takes %d positional arguments but %zd %s given", fname, 1,
                     nargs, "were");
        return nullptr;
    }
    PyObject* bound = nargs == 1 ? args[0] : nullptr;
    Py_ssize_t nkw = kwnames != nullptr ? PyTuple_GET_SIZE(kwnames) : 0;
    for (Py_ssize_t i = 0; i < nkw; ++i) {
        PyObject* key = PyTuple_GET_ITEM(kwnames, i);
        int equal = PyUnicode_Check(key) ? PyUnicode_CompareWithASCIIString(key, param) == 0 : 0;
        if (!equal) {
            PyErr_Format(PyExc_TypeError, "%s() got an unexpected keyword argument '%S'", fname, key);
            return nullptr;
        }
        if (bound != nullptr) {
            PyErr_Format(PyExc_TypeError, "%s() got multiple values for argument '%s'", fname, param);
            return nullptr;
        }
        bound = args[nargs + i];
    }
    if (bound == nullptr) {
        PyErr_Format(PyExc_TypeError, "%s() missing %d required %s %s: '%s'", fname, 1, "positional",
                     "argument", param);
        return nullptr;
    }
    return bound;
}

// Whether the argument is a `str`; else false with TypeError set.
bool is_str_argument(PyObject* obj, const char* param) {
    if (obj == Py_None) {
        PyErr_Format(PyExc_TypeError, "argument '%s': 'None' is not an instance of 'str'", param);
        return false;
    }
    if (!PyUnicode_Check(obj)) {
        PyObject* qualname = PyObject_GetAttrString(reinterpret_cast<PyObject*>(Py_TYPE(obj)), "__qualname__");
        if (qualname == nullptr) return false;
        PyErr_Format(PyExc_TypeError, "argument '%s': '%U' object is not an instance of 'str'", param,
                     qualname);
        Py_DECREF(qualname);
        return false;
    }
    return true;
}

// The UTF-8 form of a ready `str`, or false with the exception set. An ASCII text is its own;
// any other is written into `owned` for the call, which frees it before the result is made (the
// interpreter's own form would stay beside the text for as long as the text lives), on `pool`
// when given and the text is long.
bool utf8_of_str(PyObject* obj, std::string& owned, std::string_view& out, brevora::ThreadPool* pool) {
    if (!PyUnicode_IS_ASCII(obj)) {
        try {
            std::optional<std::string> utf8 =
                brevora::utf8_of_code_units(PyUnicode_DATA(obj), static_cast<std::size_t>(PyUnicode_GET_LENGTH(obj)),
                                            PyUnicode_KIND(obj), pool);
            if (utf8) {
                owned = std::move(*utf8);
                out = owned;
                return true;
            }
        } catch (const std::bad_alloc&) {
            PyErr_NoMemory();
            return false;
        }
        // A surrogate: the interpreter's encoder raises its own error for it.
    }
    Py_ssize_t size = 0;
    const char* data = PyUnicode_AsUTF8AndSize(obj, &size);
    if (data == nullptr) return false;
    out = std::string_view(data, static_cast<std::size_t>(size));
    return true;
}

// A copy this large is given back to the system with the heap's other free pages, before the
// result string is made.
constexpr std::size_t kReleaseCopyBytes = std::size_t{1} << 20;

void release_copy(std::string& owned) noexcept {
    const bool large = owned.size() >= kReleaseCopyBytes;
    std::string().swap(owned);
    if (large) brevora::release_free_memory();
}

PyObject* decoded_str(const std::string& text) {
    return PyUnicode_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size()));
}

// An ASCII string made before a call, `capacity` characters long, whose storage the call writes
// its result into as far as it can before the end (none when `capacity` is 0 or the interpreter
// has no memory for it: the result then gets a string of its own). The pages of a large fresh
// string are cleared by the system as they are first written: written while the call's last
// chunks still run, they cost the call little.
class RoomString {
public:
    explicit RoomString(std::size_t capacity) noexcept {
        if (capacity == 0) return;
        str_ = PyUnicode_New(static_cast<Py_ssize_t>(capacity), 127);
        if (str_ == nullptr) {
            PyErr_Clear();
            return;
        }
        capacity_ = capacity;
    }
    RoomString(const RoomString&) = delete;
    RoomString& operator=(const RoomString&) = delete;
    ~RoomString() { Py_XDECREF(str_); }

    brevora::ResultRoom room() const noexcept {
        if (str_ == nullptr) return {};
        return brevora::ResultRoom{static_cast<char*>(PyUnicode_DATA(str_)), capacity_};
    }
    bool fits(std::size_t size) const noexcept { return str_ != nullptr && size <= capacity_; }
    // The string holding the ASCII text `json`, which fits: moved into the room (what it wrote
    // there stays) and the string shortened to it; null with the exception set on failure.
    PyObject* take(brevora::OutputJson&& json) {
        const auto size = static_cast<Py_ssize_t>(json.size());
        std::move(json).move_to(static_cast<char*>(PyUnicode_DATA(str_)));
        PyObject* str = std::exchange(str_, nullptr);
        if (PyUnicode_Resize(&str, size) < 0) {
            Py_DECREF(str);
            return nullptr;
        }
        return str;
    }

private:
    PyObject* str_ = nullptr;
    std::size_t capacity_ = 0;
};

// The result is written straight into the new string's storage, on the pool when large: an
// ASCII text copied (into `room` when it fits there), any other decoded into the code units the
// string keeps. A text that is not well-formed UTF-8 goes to the interpreter's decoder, which
// raises its own error.
PyObject* new_str(brevora::OutputJson&& json, RoomString* room = nullptr) {
    if (json.is_ascii()) {
        if (room != nullptr && room->fits(json.size())) return room->take(std::move(json));
        PyObject* str = PyUnicode_New(static_cast<Py_ssize_t>(json.size()), 127);
        if (str == nullptr) return nullptr;
        try {
            std::move(json).move_to(static_cast<char*>(PyUnicode_DATA(str)));
        } catch (...) {
            Py_DECREF(str);
            throw;
        }
        return str;
    }
    const brevora::CharacterCount count = json.count_characters();
    if (!count.valid) return decoded_str(std::move(json).into_string());
    PyObject* str = PyUnicode_New(static_cast<Py_ssize_t>(count.chars), static_cast<Py_UCS4>(count.max));
    if (str == nullptr) return nullptr;
    try {
        std::move(json).move_decoded_to(PyUnicode_DATA(str), PyUnicode_KIND(str));
    } catch (...) {
        Py_DECREF(str);
        throw;
    }
    return str;
}

// The workers, started with the first call that shares work with them, ahead of its work, while
// memory is there (a decompress of a small record needs none of them): a thread's first touch
// of the library's thread-local data allocates it, and when that allocation fails the process
// ends instead of raising, so it must not come in the middle of a large call made short of
// memory. None when they cannot start now.
brevora::ThreadPool* start_workers() noexcept {
    try {
        return &brevora::ThreadPool::global();
    } catch (const std::exception&) {
        return nullptr;  // started by the first work that needs it
    }
}

// Runs one function body inside the failure guard; the workers start first when
// `uses_workers` says the body shares its work with them. The body is given the argument's UTF-8
// text, the call's own copy of it, if one was made, which it may take, and the room for its
// result that `room_for` asks for the text's size.
template <typename Body, typename UsesWorkers, typename RoomFor>
PyObject* guarded_call(const char* fname, const char* param, PyObject* const* args, Py_ssize_t nargs,
                       PyObject* kwnames, Body body, UsesWorkers uses_workers, RoomFor room_for) {
    PyObject* arg = bind_single_argument(fname, param, args, nargs, kwnames);
    if (arg == nullptr) return nullptr;
    if (!is_str_argument(arg, param)) return nullptr;
    if (PyUnicode_READY(arg) < 0) return nullptr;
    // A call whose text alone asks for the workers starts them before it reads the text, which
    // is then read on them.
    brevora::ThreadPool* pool =
        uses_workers(static_cast<std::size_t>(PyUnicode_GET_LENGTH(arg))) ? start_workers() : nullptr;
    std::string owned;
    std::string_view utf8;
    if (!utf8_of_str(arg, owned, utf8, pool)) return nullptr;
    if (pool == nullptr && uses_workers(utf8.size())) start_workers();
    try {
        // The body copies what it keeps of `utf8`: a copy of the call's own goes before the
        // result is made, with what the body freed.
        RoomString room(room_for(utf8.size()));
        auto result = body(utf8, owned, room.room());
        release_copy(owned);
        PyObject* str = new_str(brevora::OutputJson(std::move(result)), &room);
        if (str == nullptr) {
            PyErr_Clear();
            raise_panic("failed to create the result string");
        }
        return str;
    } catch (const BodyError& e) {
        PyErr_SetString(e.is_value_error() ? PyExc_ValueError : PyExc_RuntimeError, e.what());
        return nullptr;
    } catch (const std::exception& e) {
        raise_panic(e.what());
        return nullptr;
    } catch (...) {
        raise_panic(nullptr);
        return nullptr;
    }
}

PyObject* py_compress(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return guarded_call(
        "compress", "text", args, nargs, kwnames,
        [](std::string_view text, std::string&, brevora::ResultRoom room) {
            return brevora::compress_entry_fragments(text, room);
        },
        [](std::size_t) { return true; }, brevora::compress_result_room);
}

PyObject* py_decompress(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    // A copy of the call's own goes once the record read from it is joined.
    return guarded_call(
        "decompress", "output_json", args, nargs, kwnames,
        [](std::string_view json, std::string& owned, brevora::ResultRoom) {
            return owned.empty() ? brevora::decompress_entry(json) : brevora::decompress_entry(std::move(owned));
        },
        brevora::decompress_uses_workers, [](std::size_t) { return std::size_t{0}; });
}

PyMethodDef kMethods[] = {
    {"compress", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(py_compress)),
     METH_FASTCALL | METH_KEYWORDS,
     "compress(text)\n--\n\n"
     "使用默认配置构建压缩管线，压缩输入文本，并返回序列化为 JSON 字符串的 CompressionOutput。"
     "使用完整的插件链压缩文本，并以 JSON 形式返回 CompressionOutput。"},
    {"decompress", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(py_decompress)),
     METH_FASTCALL | METH_KEYWORDS,
     "decompress(output_json)\n--\n\n"
     "解析 CompressionOutput JSON，通过再水化管线还原未压缩的文本并返回。"
     "将 JSON 反序列化为 CompressionOutput，并通过还原管线恢复未压缩的文本。"},
};

// Appends `name` to the module's `__all__`, creating the list when it is missing.
int append_to_all(PyObject* module, PyObject* name) {
    PyObject* all = PyObject_GetAttrString(module, "__all__");
    if (all == nullptr) {
        if (!PyErr_ExceptionMatches(PyExc_AttributeError)) return -1;
        PyErr_Clear();
        all = PyList_New(0);
        if (all == nullptr) return -1;
        if (PyObject_SetAttrString(module, "__all__", all) < 0) {
            Py_DECREF(all);
            return -1;
        }
    }
    int rc = PyList_Check(all) ? PyList_Append(all, name) : -1;
    if (rc < 0 && !PyErr_Occurred()) PyErr_SetString(PyExc_TypeError, "__all__ must be a list");
    Py_DECREF(all);
    return rc;
}

int module_exec(PyObject* module) {
    if (!PyModule_Check(module)) {
        PyErr_SetString(PyExc_TypeError, "expected a module object");
        return -1;
    }
    PyObject* modname = PyModule_GetNameObject(module);
    if (modname == nullptr) return -1;
    for (PyMethodDef& def : kMethods) {
        PyObject* fn = PyCMethod_New(&def, module, modname, nullptr);
        if (fn == nullptr) {
            Py_DECREF(modname);
            return -1;
        }
        PyObject* name = PyObject_GetAttrString(fn, "__name__");
        int rc = name != nullptr ? append_to_all(module, name) : -1;
        if (rc == 0) rc = PyObject_SetAttr(module, name, fn);
        Py_XDECREF(name);
        Py_DECREF(fn);
        if (rc < 0) {
            Py_DECREF(modname);
            return -1;
        }
    }
    Py_DECREF(modname);
    return 0;
}

PyModuleDef_Slot kSlots[] = {
    {Py_mod_exec, reinterpret_cast<void*>(module_exec)},
    {0, nullptr},
};

PyModuleDef kModuleDef = {
    PyModuleDef_HEAD_INIT,
    "brevora",
    "注册 Python 绑定并导出 compress 与 decompress 函数的模块。",
    0,
    nullptr,
    kSlots,
    nullptr,
    nullptr,
    nullptr,
};

}  // namespace

PyMODINIT_FUNC PyInit_brevora(void) { return PyModuleDef_Init(&kModuleDef); }
