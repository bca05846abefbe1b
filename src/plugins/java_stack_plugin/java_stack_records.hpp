#pragma once
// The records of JVM stack traces, one per line, fields separated by "|":
//
//   $JEX|<prefix>|<class>|<rest>      'Exception in thread "main" java.lang.IllegalStateException: boom'
//   $JST|<package>|<Class.method>|<location>                  '	at com.shop.Cart.total(Cart.java:12)'
//   $JCB|<class>|<rest>               'Caused by: java.io.IOException: disk full'
//
// The prefix runs up to the first "java.", the rest from the first ":" after the class; classes
// are written by shorten_exception_class and packages are package references when a manager is at
// hand. A frame comes back indented by one tab, a cause line without what stood before "Caused by: ".

#include <string>
#include <string_view>

#include "core/output_record/compression_output.hpp"

namespace brevora {

class DictionaryManager;

// The class as the records hold it. Without a ".": its package reference. A class whose simple
// name is a well-known exception or ends in Error, Exception or Throwable: the package reference,
// "." and the simple name (the simple name alone for an empty package). Any other class: one
// package reference for the whole name. Without a manager references are the texts themselves.
std::string shorten_exception_class(std::string_view cls, DictionaryManager* manager);

// Appends the record of a thread-header, frame or cause line (no line end) and answers true;
// answers false, appending nothing, for any other line and for one that cannot be taken apart or
// whose fields would not read back (a "|" before the message or location, a line break).
bool append_java_record(std::string_view line, DictionaryManager* manager, std::string& out);

// Appends the line a "$JEX|", "$JST|" or "$JCB|" record stands for, its references expanded, and
// answers true; false for any other line and for a record without all its fields.
bool restore_java_record(std::string_view line, const Dictionary& dictionary, std::string& out);

}  // namespace brevora
