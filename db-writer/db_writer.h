// The plan file for writing: its schema and upgrades, the write-open, the
// start-up database step, and the helpers the plan writers share.
#pragma once

#include "db-writer/helpers.h"
#include "db-writer/migrate.h"
#include "db-writer/schema_texts.h"
#include "db-writer/startup.h"
#include "db-writer/write_open.h"
#include "db-writer/write_error.h"
