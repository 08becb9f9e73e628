// libplist's parse of an XML property list, turned into objects node by node.
#include "libplist_peer.h"

#include <plist/plist.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace {

// Parses XML with libplist and rebuilds the resulting node tree as Core Foundation objects. The
// entry point copies the text, lets libplist build the tree, and hands the root to a recursive
// converter that descends through arrays and dictionaries. A node kind without a case of its own
// makes the whole conversion return null, and containers that are half built are released on the
// way out. The node tree is freed once the conversion has returned.
struct PlistDeleter {
    void operator()(plist_t node) const { plist_free(node); }
};
using PlistPtr = std::unique_ptr<void, PlistDeleter>;

// The caller owns the result and releases it. A null from a nested node is passed straight up, so
// one unsupported value, such as a date or a data node, refuses the whole list.
CFTypeRef fromNode(plist_t node) {
    switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
        uint8_t value = 0;
        plist_get_bool_val(node, &value);
        return value ? kCFBooleanTrue : kCFBooleanFalse;
    }
    case PLIST_UINT: {
        uint64_t value = 0;
        plist_get_uint_val(node, &value);
        SInt64 integer = static_cast<SInt64>(value);
        return CFNumberCreate(kCFAllocatorDefault, kCFNumberSInt64Type, &integer);
    }
    case PLIST_REAL: {
        double value = 0;
        plist_get_real_val(node, &value);
        return CFNumberCreate(kCFAllocatorDefault, kCFNumberFloat64Type, &value);
    }
    case PLIST_STRING: {
        uint64_t length = 0;
        const char* text = plist_get_string_ptr(node, &length);
        return CFStringCreateWithBytes(kCFAllocatorDefault, reinterpret_cast<const UInt8*>(text),
                                       static_cast<CFIndex>(length), kCFStringEncodingUTF8, false);
    }
    case PLIST_ARRAY: {
        CFMutableArrayRef array =
            CFArrayCreateMutable(kCFAllocatorDefault, 0, &kCFTypeArrayCallBacks);
        uint32_t count = plist_array_get_size(node);
        for (uint32_t i = 0; i < count; ++i) {
            CFTypeRef item = fromNode(plist_array_get_item(node, i));
            if (!item) {
                CFRelease(array);
                return nullptr;
            }
            CFArrayAppendValue(array, item);
            // The array's callbacks have retained the item, so the reference that fromNode
            // returned is given up here.
            CFRelease(item);
        }
        return array;
    }
    case PLIST_DICT: {
        CFMutableDictionaryRef dict =
            CFDictionaryCreateMutable(kCFAllocatorDefault, 0, &kCFTypeDictionaryKeyCallBacks,
                                      &kCFTypeDictionaryValueCallBacks);
        plist_dict_iter iter = nullptr;
        plist_dict_new_iter(node, &iter);
        for (;;) {
            char* key = nullptr;
            plist_t value = nullptr;
            plist_dict_next_item(node, iter, &key, &value);
            // A null value is how libplist reports that the dictionary has no more items.
            if (!value) {
                std::free(key);
                break;
            }
            CFStringRef cfKey = CFStringCreateWithCString(kCFAllocatorDefault, key ? key : "",
                                                          kCFStringEncodingUTF8);
            std::free(key);
            // A key that cannot be made into a string is handled like a value that cannot be
            // converted: both end in the cleanup below.
            CFTypeRef item = cfKey ? fromNode(value) : nullptr;
            if (!item) {
                if (cfKey) CFRelease(cfKey);
                CFRelease(dict);
                std::free(iter);
                return nullptr;
            }
            CFDictionarySetValue(dict, cfKey, item);
            CFRelease(cfKey);
            CFRelease(item);
        }
        std::free(iter);
        return dict;
    }
    default:
        return nullptr;
    }
}

} // namespace

CFPropertyListRef PeerPropertyListCreateFromXML(std::string_view xml) {
    // libplist wants zero-terminated text.
    std::string text(xml);
    plist_t root = nullptr;
    plist_from_xml(text.c_str(), static_cast<uint32_t>(text.size()), &root);
    // Owns the tree until the function returns, so it is freed whether fromNode succeeds or gives
    // null.
    PlistPtr owner(root);
    return root ? fromNode(root) : nullptr;
}
