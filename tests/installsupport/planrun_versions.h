// The PLANRUN.EXE stand-ins of the target check's tests, one a line: file version, product
// version, and what CanInstallToDirectory answers where the stand-in is BIN\PLANRUN.EXE.
// The test build makes one stand-in of each line (planrun_<file>_<product>.exe, the dots as
// underscores) by reading this file; the test includes it as its table.
PLANRUN(1.0.0.0, 1.0.0.0, 0)
PLANRUN(1.0.3.17, 1.0.2.5, 0) // build and revision do not count
PLANRUN(1.0.0.0, 1.1.0.0, 1)
PLANRUN(1.1.0.0, 1.0.0.0, 1)
PLANRUN(0.1.0.0, 0.1.0.0, 1)
PLANRUN(1.1.0.0, 1.1.0.0, 1)
PLANRUN(2.0.0.0, 2.0.0.0, 1)
PLANRUN(0.0.1.0, 0.0.1.0, 1) // 1.0 in the low halves only
