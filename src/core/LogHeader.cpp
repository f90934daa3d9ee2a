#include "core/LogHeader.h"

#include "core/CommandLine.h"
#include "core/CpuFeatures.h"
#include "core/Path.h"
#include "core/StringList.h"
#include "core/SystemInfo.h"

CKvString MachineHeaderBlock() {
    CKvString block;
    block += "Machine:   " + ComputerName() + " in domain " + DomainName() + "\n";
    block += "User:      " + UserName() + "\n";
    block += sizeof(void*) == 8 ? "Mode:      64-Bit\n" : "Mode:      32-Bit\n";
    const CKvString& display = DisplayDeviceId();
    block += "Display:   " + display + "\n";
    const CKvString& driver = DisplayDriverName(display);
    if (!driver.IsEmpty()) block += "Driver:    " + driver + "\n";

    CKvCpuFeatures& cpu = CKvCpuFeatures::Instance();
    CKvString processor;
    processor.Format(
        "Name: %s\n           Model: %i, Family: %i, Stepping: %i \n           Total Threads: %s\n"
        "           Features: ",
        cpu.Brand().GetText(), static_cast<int>(cpu.Model()), static_cast<int>(cpu.Family()),
        static_cast<int>(cpu.Stepping()), cpu.ProcessorCountText().GetText());
    block += "CPU:       " + processor + cpu.FeatureText() + "\n";
    block += "Base path: " + GetProgramFolder() + "\n";
    block += "Arguments: " + CommandLineArguments().JoinCommandLine() + "\n\n";
    return block;
}
