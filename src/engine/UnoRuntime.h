#pragma once

#include <QString>
#include <com/sun/star/beans/PropertyValue.hpp>
#include <com/sun/star/uno/Sequence.hxx>
#include <com/sun/star/uno/XComponentContext.hpp>
#include <initializer_list>
#include <rtl/ustring.hxx>

// The in-process side of UNO: the local component context that connections to engines are made
// from, and small conversions between Qt and UNO types.
namespace orv::lo {

namespace css = com::sun::star;

// Bootstraps UNO from the office's `fundamentalrc` the first time it is called; later calls
// return the same context. Throws RunError 429 when the runtime cannot be bootstrapped.
css::uno::Reference<css::uno::XComponentContext> localContext(const QString& programFolder);

inline rtl::OUString toOU(const QString& s) {
    return rtl::OUString(reinterpret_cast<const sal_Unicode*>(s.utf16()), s.size());
}

inline QString toQ(const rtl::OUString& s) {
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(s.getStr()), s.getLength());
}

// A file: URL that keeps spaces, "#", "%" and non-ASCII letters of the path intact.
rtl::OUString fileUrl(const QString& path);

template <class T> css::beans::PropertyValue prop(const char* name, const T& value) {
    css::beans::PropertyValue p;
    p.Name = rtl::OUString::createFromAscii(name);
    p.Value <<= value;
    return p;
}

template <class T> css::uno::Sequence<T> seq(std::initializer_list<T> items) {
    return css::uno::Sequence<T>(items.begin(), static_cast<sal_Int32>(items.size()));
}

inline css::uno::Sequence<css::beans::PropertyValue>
props(std::initializer_list<css::beans::PropertyValue> items) {
    return seq<css::beans::PropertyValue>(items);
}

// The type name and message of the UNO exception being handled, for diagnostics.
QString caughtExceptionText();

} // namespace orv::lo
