# Read by ctest after the discovered tests are defined.
# The quenbo executable plays the whole recorded playthrough and draws its frames with the software
# renderer, which takes minutes under the sanitizers and longer on a loaded machine: it gets its own
# time limit and four slots of the parallel run.
set_tests_properties(Playthrough_.QuenboPlaysTheRecordingToTheEnd PROPERTIES TIMEOUT 1500 PROCESSORS 4)
# Brickfall plays its recording twice (byte code and source text) in real time.
set_tests_properties(Brickfall.PlaysTheRecordingFromTheTitleToItsEnd PROPERTIES TIMEOUT 1500 PROCESSORS 2)
# The text-bound tests make and copy texts of 256 MiB, memory-bound work that the sanitizers make
# several times slower; on a loaded machine one can pass the default limit.
set_tests_properties(TextBound.BuiltinsMakeTextsUpToTheBoundAndRefuseLongerOnes TextBound.DsWritersStopAtTheBound
                     TextBound.JsonIniAndFileNamesStopAtTheBound TextBoundFiles.LinesReadFromFilesStopAtTheBound
                     PROPERTIES TIMEOUT 1500)
# The documented rules start vantor three times for each of about twenty games: minutes on a loaded
# machine under the sanitizers.
set_tests_properties(ScriptGames.DocumentedRulesHoldOnEveryPath PROPERTIES TIMEOUT 1200)
