// What the batch commands that run a procedure of the module share: the error manager and the
// configuration the module starts with, the library loaded by file name with its entry points,
// and a run in which messages go to standard error and a stop ends the run.
#pragma once

#include <QString>
#include <cstdio>

#include "host/module_library.h"
#include "platform/core/errors.h"
#include "platform/core/file_manager.h"
#include "platform/core/interaction.h"
#include "suite/lifecycle.h"

namespace host {

/// Writes one line, UTF-8, and flushes it so that it keeps its place among the other stream's.
void printLine(FILE* stream, const QString& line);

class BatchModule {
public:
    /// The error manager on the current status and the configuration of Norva.INI.
    BatchModule();
    BatchModule(const BatchModule&) = delete;
    BatchModule& operator=(const BatchModule&) = delete;

    const norva::IniManager& ini() const { return ini_; }

    /// Loads the module beside the host and finds NORVA:INIT, NORVA:KILL and the exported
    /// `procedure` ("NORVA:SRCOCP"); false, with the reason printed to standard error, when not.
    bool load(const char* procedure);
    /// The procedure `load` found, as its own type.
    template <typename Procedure>
    Procedure procedure() const {
        return reinterpret_cast<Procedure>(procedure_);
    }

    /// Starts the module under a batch interaction: messages to standard error, a stop answered
    /// so that the run ends.
    void start();
    /// Ends the module and takes the batch interaction away.
    void stop();
    /// Whether the run has told the user something (a message or a stop).
    bool toldSomething() const { return !batch_.records().empty(); }

private:
    norva::ErrorManager errors_;
    norva::IniManager ini_;
    ModuleLibrary library_;
    suite::InitEntry init_ = nullptr;
    suite::KillEntry kill_ = nullptr;
    void* procedure_ = nullptr;
    norva::ScriptedInteraction batch_{true};
};

}  // namespace host
