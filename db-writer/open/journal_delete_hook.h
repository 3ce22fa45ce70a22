// Test support: a VFS over the default one that calls a hook at the moment
// SQLite deletes a rollback journal, which is the moment a commit becomes
// the file's state. Registered as the default VFS while the hook object
// lives, so connections opened meanwhile (open_rw's included) go through it.
#pragma once

#include <sqlite3.h>

#include <functional>
#include <string>
#include <string_view>

namespace db::testing {

class JournalDeleteHook {
 public:
  // Called before the journal at `journal` is deleted; `folder_synced` says
  // whether SQLite asked for the folder to be flushed after the delete (only
  // then is the delete itself on disk when the commit returns).
  using Hook = std::function<void(const std::string& journal, bool folder_synced)>;

  explicit JournalDeleteHook(Hook hook) {
    real_ = sqlite3_vfs_find(nullptr);
    shim_ = *real_;
    shim_.zName = "journal-delete-hook";
    // The default VFS reads its own pAppData when it opens a file, so the
    // hook is found through a pointer of its own (one hook at a time).
    active() = this;
    shim_.xDelete = &JournalDeleteHook::on_delete;
    hook_ = std::move(hook);
    sqlite3_vfs_register(&shim_, 1);
  }
  ~JournalDeleteHook() {
    sqlite3_vfs_unregister(&shim_);
    sqlite3_vfs_register(real_, 1);
    active() = nullptr;
  }
  JournalDeleteHook(const JournalDeleteHook&) = delete;
  JournalDeleteHook& operator=(const JournalDeleteHook&) = delete;

 private:
  static JournalDeleteHook*& active() {
    static JournalDeleteHook* hook = nullptr;
    return hook;
  }
  static int on_delete(sqlite3_vfs*, const char* name, int sync_dir) {
    JournalDeleteHook* self = active();
    if (name != nullptr && std::string_view(name).ends_with("-journal")) self->hook_(name, sync_dir != 0);
    return self->real_->xDelete(self->real_, name, sync_dir);
  }

  sqlite3_vfs* real_ = nullptr;
  sqlite3_vfs shim_{};
  Hook hook_;
};

}  // namespace db::testing
