# quorvane_embed_version(<target>): puts the program's version block into <target>'s file.
function(quorvane_embed_version target)
endfunction()
