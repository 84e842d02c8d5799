#include "memory/stores.h"

// The locks are built first, so they outlive the stores they guard.
xll::SharedTimedMutex StoreLock;
xll::SharedTimedMutex UsedRangeLock;

boost::unordered_map<std::wstring, int32_t> RowIDStringStore;
boost::unordered_map<int32_t, int32_t> RowIDLongStore;
boost::unordered_map<int32_t, int32_t> ColIDLongStore;
boost::unordered_map<std::wstring, std::shared_ptr<const xll::CXlOper>> SetMemStore;
boost::unordered_map<std::wstring, UsedRows> UsedTopBottomCache;

namespace {

template <class Store, class Key>
bool Write(Store& store, const Key& key, const typename Store::mapped_type& value) {
    return TryWriteStore([&] { store[key] = value; });
}

template <class Store, class Key>
int Lookup(const Store& store, const Key& key) {
    return WithSharedStore([&] {
        auto it = store.find(key);
        return it == store.end() ? -1 : it->second;
    });
}

}  // namespace

bool StoreRowIDString(const std::wstring& key, int position) { return Write(RowIDStringStore, key, position); }
bool StoreRowIDLong(int id, int position) { return Write(RowIDLongStore, id, position); }
bool StoreColIDLong(int id, int position) { return Write(ColIDLongStore, id, position); }

int LookupRowIDString(const std::wstring& key) { return Lookup(RowIDStringStore, key); }
int LookupRowIDLong(int id) { return Lookup(RowIDLongStore, id); }
int LookupColIDLong(int id) { return Lookup(ColIDLongStore, id); }

bool FindUsedTopBottom(const std::wstring& bookSheet, UsedRows& rows) {
    return WithSharedStore([&] {
        auto it = UsedTopBottomCache.find(bookSheet);
        if (it == UsedTopBottomCache.end()) return false;
        rows = it->second;
        return true;
    });
}

bool StoreUsedTopBottom(const std::wstring& bookSheet, UsedRows rows) {
    return Write(UsedTopBottomCache, bookSheet, rows);
}
