// Tables with an array part and a chained hash part.
//
// The hash part uses chaining through the node array itself: every key
// lives either in its main position or in a node of the chain that starts
// there. A new key whose main position is taken by a key that does not
// belong there evicts that key to a free node; otherwise it takes a free
// node itself. Free nodes are found by a pointer that only moves down; when
// it reaches the bottom the table is rehashed, with new sizes computed from
// the keys in use.
#include "engine/lua/table.h"

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "engine/lua/debuginfo.h"
#include "engine/lua/gc.h"
#include "engine/lua/memory.h"
#include "engine/lua/metamethods.h"
#include "engine/lua/numbers.h"
#include "engine/lua/state.h"
#include "engine/lua/strings.h"

const TObject luaO_nilobject = {LUA_TNIL, {nullptr}};

namespace {

Node* dummynode_of(lua_State* L) { return G(L)->dummynode; }

void setnext(Node* n, const Node* target) {
  n->i_key.next = target != nullptr ? static_cast<int>(target - n) : 0;
}

void setnodekey(Node* n, const TObject* key) {
  n->i_key.tt = key->tt;
  n->i_key.value = key->value;
}

lu_int32 hashmod(const Table* t, std::uintptr_t h) {
  std::uintptr_t m = (static_cast<std::uintptr_t>(sizenode(t)) - 1) | 1;
  return static_cast<lu_int32>(h % m);
}

Node* hashnum(const Table* t, lua_Number n) { return t->node + luaH_nummainpos(t, n); }

Node* hashstr(const Table* t, const TLuaString* s) {
  return t->node + (s->hash & static_cast<lu_int32>(sizenode(t) - 1));
}

Node* hashpointer(const Table* t, const void* p) {
  return t->node + hashmod(t, reinterpret_cast<std::uintptr_t>(p));
}

Node* mainposition_of(const Table* t, int tt, const Value& v) {
  switch (tt) {
    case LUA_TNUMBER: return hashnum(t, v.n);
    case LUA_TSTRING:
    case LUA_TWSTRING: return hashstr(t, static_cast<const TLuaString*>(v.gc));
    case LUA_TBOOLEAN: return t->node + (static_cast<lu_int32>(v.b) & static_cast<lu_int32>(sizenode(t) - 1));
    case LUA_TLIGHTUSERDATA: return hashpointer(t, v.p);
    default: return hashpointer(t, v.gc);
  }
}

// Integer value of a number key, when it has one that fits an int.
bool integer_key(lua_Number n, int* k) {
  if (!(n >= static_cast<lua_Number>(INT_MIN) && n <= static_cast<lua_Number>(INT_MAX))) return false;
  int i = static_cast<int>(n);
  if (static_cast<lua_Number>(i) != n) return false;
  *k = i;
  return true;
}

const TObject* getnum_hash(Table* t, lua_Number key) { return luaH_getnumhash(t, key); }

const TObject* getgeneric(Table* t, const TObject* key) {
  for (Node* n = mainposition_of(t, key->tt, key->value); n != nullptr; n = gnext(n)) {
    if (n->i_key.tt != key->tt) continue;
    bool same;
    switch (key->tt) {
      case LUA_TNUMBER: same = n->i_key.value.n == key->value.n; break;
      case LUA_TBOOLEAN: same = n->i_key.value.b == key->value.b; break;
      case LUA_TLIGHTUSERDATA: same = n->i_key.value.p == key->value.p; break;
      default: same = n->i_key.value.gc == key->value.gc; break;
    }
    if (same) return gval(n);
  }
  return &luaO_nilobject;
}

// ---- sizing ------------------------------------------------------------------

int ceil_log2_above(int n) {
  // Smallest k with 2^k > n, for n >= 1 (a hash part strictly larger than
  // its key count).
  int k = 0;
  while (k < 31 && (1 << k) <= n) k++;
  return k;
}

void setarrayvector_fresh(TObject* array, int from, int to) {
  for (int i = from; i < to; i++) setnilvalue(&array[i]);
}

Node* newnodevector(lua_State* L, int lsize) {
  if (lsize == 0) return nullptr;
  // An empty node (nil value, nil key, no chain link) is all zero bytes.
  static_assert(LUA_TNIL == 0);
  const lu_mem bytes = static_cast<lu_mem>(sizeof(Node)) << lsize;
  return static_cast<Node*>(luaM_newzeroed(L, bytes));
}

void install_nodes(lua_State* L, Table* t, Node* nodes, int lsize) {
  if (nodes == nullptr) {
    t->node = dummynode_of(L);
    t->lsizenode = 0;
    t->lastfree = 0;
  } else {
    t->node = nodes;
    t->lsizenode = static_cast<lu_byte>(lsize);
    t->lastfree = 1 << lsize;
  }
}

// Whether a part lies in the header's block (freed with the table itself).
bool is_inline(const Table* t, const void* part) {
  const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(t + 1);
  const std::uintptr_t p = reinterpret_cast<std::uintptr_t>(part);
  return p - start < t->inlinebytes;
}

void free_nodes(lua_State* L, const Table* t, Node* nodes, int lsize, bool dummy) {
  if (!dummy && !is_inline(t, nodes)) luaM_freearray(L, nodes, static_cast<std::size_t>(1) << lsize);
}

void free_array(lua_State* L, const Table* t, TObject* array, int size) {
  if (array != nullptr && !is_inline(t, array)) luaM_freearray(L, array, static_cast<std::size_t>(size));
}

TObject* newkey(lua_State* L, Table* t, const TObject* key);

// Slot for a key known to be absent from a table being resized: an integer
// key within the new array part, else a new node.
TObject* reinsert(lua_State* L, Table* t, const TObject* key) {
  int k;
  if (key->tt == LUA_TNUMBER && integer_key(key->value.n, &k) &&
      static_cast<unsigned>(k) - 1u < static_cast<unsigned>(t->sizearray))
    return &t->array[k - 1];
  return newkey(L, t, key);
}

// Replaces the array and hash parts with parts of the given sizes and
// re-inserts every entry. Allocation failures leave the table unchanged.
// A growing array part is reallocated in place (the hook's realloc keeps
// its contents and often avoids a copy); a shrinking one gets a new block
// so that the entries beyond it can still be read while they move to the
// hash part.
void resize(lua_State* L, Table* t, int nasize, int lnhash) {
  if (nasize < 0 || nasize > MAXASIZE || lnhash < 0 || lnhash > MAXBITS) luaG_runerror(L, "table overflow");
  luaC_barriert(L, t);  // before its size changes: a mark counted the old one
  const int oldasize = t->sizearray;
  TObject* oldarray = t->array;
  Node* newnodes = newnodevector(L, lnhash);
  TObject* newarray = oldarray;
  try {
    if (nasize > oldasize) {
      if (oldarray != nullptr && is_inline(t, oldarray)) {
        newarray = luaM_newvector<TObject>(L, static_cast<std::size_t>(nasize));
        for (int i = 0; i < oldasize; i++) setobj(&newarray[i], &oldarray[i]);
      } else {
        newarray = luaM_reallocvector<TObject>(L, oldarray, static_cast<std::size_t>(oldasize),
                                               static_cast<std::size_t>(nasize));
      }
    } else if (nasize < oldasize) {
      newarray = nasize > 0 ? luaM_newvector<TObject>(L, static_cast<std::size_t>(nasize)) : nullptr;
    }
  } catch (...) {
    if (newnodes != nullptr) luaM_freearray(L, newnodes, static_cast<std::size_t>(1) << lnhash);
    throw;
  }
  Node* oldnodes = t->node;
  int oldlsize = t->lsizenode;
  bool olddummy = t->node == dummynode_of(L);
  if (nasize >= oldasize) {
    setarrayvector_fresh(newarray, oldasize, nasize);
  } else {
    for (int i = 0; i < nasize; i++) setobj(&newarray[i], &oldarray[i]);
  }
  t->array = newarray;
  t->sizearray = nasize;
  install_nodes(L, t, newnodes, lnhash);
  // The keys that move are distinct and the new parts have room for all of
  // them (the sizes were computed from their count), so each goes straight
  // to its place: no lookup first, and no rehash can start.
  t->flags = 0;
  if (nasize < oldasize) {
    // Entries that no longer fit the array part move to the hash part.
    for (int i = nasize; i < oldasize; i++) {
      if (!ttisnil(&oldarray[i])) {
        TObject key;
        setnvalue(&key, static_cast<lua_Number>(i + 1));
        setobj(reinsert(L, t, &key), &oldarray[i]);
      }
    }
    free_array(L, t, oldarray, oldasize);
  }
  int oldnsize = 1 << oldlsize;
  for (int i = oldnsize - 1; i >= 0; i--) {
    Node* old = &oldnodes[i];
    if (!ttisnil(gval(old))) {
      TObject key;
      getnodekey(&key, old);
      setobj(reinsert(L, t, &key), gval(old));
    }
  }
  free_nodes(L, t, oldnodes, oldlsize, olddummy);
}

// Counts integer keys k with 2^(i-1) < k <= 2^i into nums[i] (nums[0]
// holds k == 1); returns how many keys were counted.
int count_array_keys(const Table* t, int nums[MAXABITS + 1]) {
  int total = 0;
  int slice = 0;
  int limit = 1;  // upper bound of the current slice
  for (int k = 1; k <= t->sizearray; k++) {
    while (k > limit) {
      slice++;
      limit <<= 1;
    }
    if (!ttisnil(&t->array[k - 1])) {
      nums[slice]++;
      total++;
    }
  }
  return total;
}

// Slice of an integer key in 1 .. 2^MAXABITS, or -1.
int key_slice(const TObject* key) {
  int k;
  if (key->tt != LUA_TNUMBER || !integer_key(key->value.n, &k)) return -1;
  if (k < 1 || k > MAXASIZE) return -1;
  int slice = 0;
  while ((1 << slice) < k) slice++;
  return slice;
}

// Whether no slot of the array part is empty (four tags tested per step).
bool array_full(const Table* t) {
  const TObject* a = t->array;
  const int n = t->sizearray;
  int k = 0;
  for (; k + 4 <= n; k += 4) {
    if ((a[k].tt == LUA_TNIL) | (a[k + 1].tt == LUA_TNIL) | (a[k + 2].tt == LUA_TNIL) |
        (a[k + 3].tt == LUA_TNIL))
      return false;
  }
  for (; k < n; k++) {
    if (a[k].tt == LUA_TNIL) return false;
  }
  return true;
}

// Smallest power of two at least n (n >= 1).
int ceil_pow2(int n) {
  int p = 1;
  while (p < n) p <<= 1;
  return p;
}

void rehash(lua_State* L, Table* t, const TObject* extra) {
  // A key one past a full array part, in a table without a hash part (a
  // list being appended to): every key 1 .. sizearray + 1 is then present
  // and nothing else, so the count below would choose the smallest power of
  // two that holds them all and no hash part. Only the absence of holes is
  // checked, which is a plain scan instead of a count by slices.
  if (t->node == dummynode_of(L) && extra->tt == LUA_TNUMBER && t->sizearray < MAXASIZE &&
      extra->value.n == static_cast<lua_Number>(t->sizearray) + 1 && array_full(t)) {
    resize(L, t, ceil_pow2(t->sizearray + 1), 0);
    return;
  }
  int nums[MAXABITS + 1] = {};
  int arraykeys = count_array_keys(t, nums);
  int totalkeys = arraykeys;
  int nodes = sizenode(t);
  for (int i = 0; i < nodes; i++) {
    Node* n = &t->node[i];
    if (ttisnil(gval(n))) continue;
    TObject key;
    getnodekey(&key, n);
    int s = key_slice(&key);
    if (s >= 0) {
      nums[s]++;
      arraykeys++;
    }
    totalkeys++;
  }
  int s = key_slice(extra);
  if (s >= 0) {
    nums[s]++;
    arraykeys++;
  }
  totalkeys++;
  // Array size: the largest 2^i that is at least half full, considering
  // only sizes whose upper half holds some key.
  int counted = 0;
  int inarray = 0;
  int bestlog = -1;
  for (int i = 0; i <= MAXABITS && counted < arraykeys; i++) {
    if (nums[i] == 0) continue;
    counted += nums[i];
    if (2 * static_cast<long long>(counted) >= (1LL << i)) {
      bestlog = i;
      inarray = counted;
    }
  }
  int nasize = bestlog < 0 ? 0 : (1 << bestlog);
  int nhash = totalkeys - inarray;
  int lnhash = nhash > 0 ? ceil_log2_above(nhash) : 0;
  if (lnhash > MAXBITS) luaG_runerror(L, "table overflow");
  resize(L, t, nasize, lnhash);
}

Node* getfreepos(Table* t) {
  while (t->lastfree > 0) {
    Node* n = t->node + --t->lastfree;
    if (n->i_key.tt == LUA_TNIL) return n;
  }
  return nullptr;
}

// Inserts a key known to be absent; returns its (nil) value slot.
TObject* newkey(lua_State* L, Table* t, const TObject* key) {
  Node* mp = mainposition_of(t, key->tt, key->value);
  if (!ttisnil(gval(mp)) || mp == dummynode_of(L)) {
    Node* f = getfreepos(t);
    if (f == nullptr) {
      rehash(L, t, key);
      return luaH_set(L, t, key);
    }
    Node* home = mainposition_of(t, mp->i_key.tt, mp->i_key.value);
    if (home != mp) {
      // The occupant is a guest from another chain: move it to the free node.
      Node* prev = home;
      while (gnext(prev) != mp) prev = gnext(prev);
      Node* after = gnext(mp);
      f->i_val = mp->i_val;
      f->i_key.tt = mp->i_key.tt;
      f->i_key.value = mp->i_key.value;
      setnext(f, after);
      setnext(prev, f);
      setnext(mp, nullptr);
      setnilvalue(gval(mp));
    } else {
      // The occupant is at home: the new key goes to the free node, linked
      // right after its main position.
      setnext(f, gnext(mp));
      setnext(mp, f);
      mp = f;
    }
  }
  setnodekey(mp, key);
  return gval(mp);
}

}  // namespace

// ---- creation --------------------------------------------------------------------

namespace {

// Largest room for parts kept in a new table's own block: 16 nodes or 32
// array slots. Bigger tables are rare and usually grow further.
constexpr std::size_t kMaxInlineBytes = 512;

void clear_nodes(Node* nodes, int size) {
  for (int i = 0; i < size; i++) {
    setnilvalue(gval(&nodes[i]));
    nodes[i].i_key.tt = LUA_TNIL;
    nodes[i].i_key.value.gc = nullptr;
    nodes[i].i_key.next = 0;
  }
}

}  // namespace

Table* luaH_new(lua_State* L, int narray, int lnhash) {
  if (narray < 0 || narray > MAXASIZE || lnhash < 0 || lnhash > MAXBITS) luaG_runerror(L, "table overflow");
  const std::size_t nodebytes = lnhash > 0 ? sizeof(Node) << lnhash : 0;
  const std::size_t arraybytes = sizeof(TObject) * static_cast<std::size_t>(narray);
  const std::size_t inlinebytes = nodebytes + arraybytes <= kMaxInlineBytes ? nodebytes + arraybytes : 0;
  auto* t = static_cast<Table*>(luaM_realloc(L, nullptr, 0, sizeof(Table) + inlinebytes));
  t->tt = LUA_TTABLE;
  t->marked = 0;
  t->flags = (1u << (TM_EQ + 1)) - 1;  // an empty table has no metamethods
  const TObject* tt = typetable(L, LUA_TTABLE);
  if (ttistable(tt)) {
    t->metatable = hvalue(tt);
  } else if (ttistable(defaultmeta(L))) {
    t->metatable = hvalue(defaultmeta(L));
  } else {
    t->metatable = t;  // the default metatable itself, while the state is opened
  }
  t->array = nullptr;
  t->sizearray = 0;
  t->gclist = nullptr;
  t->inlinebytes = static_cast<lu_int32>(inlinebytes);
  install_nodes(L, t, nullptr, 0);
  luaC_linknew(G(L), t);  // linked at once so the collector owns it from here
  if (inlinebytes > 0) {
    char* room = reinterpret_cast<char*>(t + 1);
    if (nodebytes > 0) {
      Node* nodes = reinterpret_cast<Node*>(room);
      clear_nodes(nodes, 1 << lnhash);
      install_nodes(L, t, nodes, lnhash);
    }
    if (narray > 0) {
      t->array = reinterpret_cast<TObject*>(room + nodebytes);
      t->sizearray = narray;
      setarrayvector_fresh(t->array, 0, narray);
    }
  } else if (narray > 0 || lnhash > 0) {
    resize(L, t, narray, lnhash);
  }
  return t;
}

void luaH_free(lua_State* L, Table* t) {
  free_nodes(L, t, t->node, t->lsizenode, t->node == dummynode_of(L));
  free_array(L, t, t->array, t->sizearray);
  luaM_free(L, t, sizeof(Table) + t->inlinebytes);
}

lu_mem luaH_size(lua_State* L, const Table* t) {
  lu_mem bytes = sizeof(Table) + t->inlinebytes;
  if (t->array != nullptr && !is_inline(t, t->array))
    bytes += sizeof(TObject) * static_cast<lu_mem>(t->sizearray);
  if (t->node != dummynode_of(L) && !is_inline(t, t->node))
    bytes += sizeof(Node) * static_cast<lu_mem>(sizenode(t));
  return bytes;
}

void luaH_clear(lua_State* L, Table* t) {
  setarrayvector_fresh(t->array, 0, t->sizearray);
  if (t->node != dummynode_of(L)) {
    clear_nodes(t->node, sizenode(t));
    t->lastfree = sizenode(t);
  }
  t->flags = (1u << (TM_EQ + 1)) - 1;
}

// ---- reads -------------------------------------------------------------------------

const TObject* luaH_getany(Table* t, const TObject* key) {
  switch (key->tt) {
    case LUA_TNIL: return &luaO_nilobject;
    case LUA_TSTRING: return luaH_getstr(t, tsvalue(key));
    case LUA_TWSTRING: return luaH_getwstr(t, tsvalue(key));
    case LUA_TNUMBER: {
      int k;
      if (integer_key(key->value.n, &k)) return luaH_getnum(t, k);
      return getnum_hash(t, key->value.n);
    }
    default: return getgeneric(t, key);
  }
}

// ---- writes ---------------------------------------------------------------------------

TObject* luaH_set(lua_State* L, Table* t, const TObject* key) {
  const TObject* p = luaH_get(t, key);
  t->flags = 0;
  if (p != &luaO_nilobject) return const_cast<TObject*>(p);
  if (ttisnil(key)) luaG_runerror(L, "table index is nil");
  if (ttisnumber(key) && std::isnan(nvalue(key))) luaG_runerror(L, "table index is NaN");
  return newkey(L, t, key);
}

TObject* luaH_newkey(lua_State* L, Table* t, const TObject* key) {
  t->flags = 0;
  if (ttisnil(key)) luaG_runerror(L, "table index is nil");
  if (ttisnumber(key) && std::isnan(nvalue(key))) luaG_runerror(L, "table index is NaN");
  return newkey(L, t, key);
}

TObject* luaH_setnum(lua_State* L, Table* t, int key) {
  const TObject* p = luaH_getnum(t, key);
  if (p != &luaO_nilobject) return const_cast<TObject*>(p);
  TObject k;
  setnvalue(&k, static_cast<lua_Number>(key));
  return newkey(L, t, &k);
}

TObject* luaH_setstr(lua_State* L, Table* t, TLuaString* key) {
  const TObject* p = luaH_getstr(t, key);
  t->flags = 0;
  if (p != &luaO_nilobject) return const_cast<TObject*>(p);
  TObject k;
  setsvalue(&k, key);
  return newkey(L, t, &k);
}

// ---- traversal ---------------------------------------------------------------------------

namespace {

// Position of a key in traversal order: 0 .. sizearray-1 for the array
// part, then sizearray + node index; -1 for nil (start).
int traversal_index(lua_State* L, Table* t, const TObject* key) {
  if (ttisnil(key)) return -1;
  int k;
  if (ttisnumber(key) && integer_key(nvalue(key), &k) && k >= 1 && k <= t->sizearray) return k - 1;
  for (Node* n = mainposition_of(t, key->tt, key->value); n != nullptr; n = gnext(n)) {
    bool match;
    if (n->i_key.tt == key->tt) {
      switch (key->tt) {
        case LUA_TNUMBER: match = n->i_key.value.n == key->value.n; break;
        case LUA_TBOOLEAN: match = n->i_key.value.b == key->value.b; break;
        case LUA_TLIGHTUSERDATA: match = n->i_key.value.p == key->value.p; break;
        default: match = n->i_key.value.gc == key->value.gc; break;
      }
    } else {
      // A removed entry whose key the collector has since marked dead.
      match = n->i_key.tt == LUA_TDEADKEY && iscollectable(key) && n->i_key.value.gc == key->value.gc;
    }
    if (match) return t->sizearray + static_cast<int>(n - t->node);
  }
  luaG_runerror(L, "invalid key for `next'");
}

}  // namespace

int luaH_next(lua_State* L, Table* t, StkId key) {
  int i = traversal_index(L, t, key) + 1;
  for (; i < t->sizearray; i++) {
    if (!ttisnil(&t->array[i])) {
      setnvalue(key, static_cast<lua_Number>(i + 1));
      setobj(key + 1, &t->array[i]);
      return 1;
    }
  }
  int nodes = sizenode(t);
  for (i -= t->sizearray; i < nodes; i++) {
    Node* n = &t->node[i];
    if (!ttisnil(gval(n))) {
      getnodekey(key, n);
      setobj(key + 1, gval(n));
      return 1;
    }
  }
  return 0;
}

int luaH_tablesize(lua_State* L, Table* t) {
  const TObject* n = luaH_getstr(t, luaS_newliteral(L, "n"));
  if (ttisnumber(n)) return luaO_num2int(nvalue(n));
  int last = t->sizearray;
  while (last > 0 && ttisnil(&t->array[last - 1])) last--;
  lua_Number best = static_cast<lua_Number>(last);
  int nodes = sizenode(t);
  for (int i = 0; i < nodes; i++) {
    Node* node = &t->node[i];
    if (node->i_key.tt == LUA_TNUMBER && !ttisnil(gval(node)) && node->i_key.value.n > best)
      best = node->i_key.value.n;
  }
  return luaO_num2int(best);
}

Node* luaH_mainposition(const Table* t, const TObject* key) {
  return mainposition_of(t, key->tt, key->value);
}
