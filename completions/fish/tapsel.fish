# Completion of tapsel's options for fish. The keys, the default key,
# key,seconds and the prompt are free text: nothing is offered for them, and
# tapsel takes no file names.
complete -c tapsel -f
complete -c tapsel -s k -x -d 'List of valid keys (default YN)'
complete -c tapsel -s d -x -d 'Key that Enter stands for'
complete -c tapsel -s t -x -d 'Key chosen after n seconds (key,n)'
complete -c tapsel -s p -x -d 'Prompt to show'
complete -c tapsel -s n -d 'Leave the list of keys out of the prompt'
complete -c tapsel -s q -d 'No echo of the key'
complete -c tapsel -s s -d 'Keys are case-sensitive'
complete -c tapsel -s h -d 'Show the help screen'
# "--help" and "--version" count only as the first argument.
complete -c tapsel -l help -n __fish_is_first_arg -d 'Show the help screen'
complete -c tapsel -l version -n __fish_is_first_arg -d 'Show the version'
