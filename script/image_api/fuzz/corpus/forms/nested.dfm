object F: TForm
  L = ((((((((((1))))))))))
  C = <
    item [3]
      A = {0A0B}
    end>
end