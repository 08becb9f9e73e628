// The reading that settings, Info.plist files and nibs had before the
// platform library read property lists itself: libplist parses, and its
// nodes become objects. Kept as the peer the benchmarks compare against.
#ifndef BENCH_PROPERTY_LIST_LIBPLIST_PEER_H
#define BENCH_PROPERTY_LIST_LIBPLIST_PEER_H

#include <platform/core_objects.h>

#include <string_view>

// The objects of the XML text; null when libplist or the conversion refuses it.
CFPropertyListRef PeerPropertyListCreateFromXML(std::string_view xml);

#endif
