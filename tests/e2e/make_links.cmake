# Prepares the links that the snapshot-folder cases need where Windows programs run (they
# cannot make links themselves): for each folder given, FOLDER/nowhere/zyn0001.bmp and
# FOLDER/tofile/zyn0001.bmp pointing at FOLDER/outside/missing.bmp and at
# FOLDER/outside/target.bmp, which holds "target".
# Usage: cmake -DFOLDERS=a,b -P make_links.cmake
string(REPLACE "," ";" folders "${FOLDERS}")
foreach(folder ${folders})
  file(REMOVE_RECURSE "${folder}")
  file(MAKE_DIRECTORY "${folder}/outside" "${folder}/nowhere" "${folder}/tofile")
  file(WRITE "${folder}/outside/target.bmp" "target")
  file(CREATE_LINK "${folder}/outside/missing.bmp" "${folder}/nowhere/zyn0001.bmp" SYMBOLIC)
  file(CREATE_LINK "${folder}/outside/target.bmp" "${folder}/tofile/zyn0001.bmp" SYMBOLIC)
endforeach()
